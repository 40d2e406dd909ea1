//===- gtl/RefPtr.h - Holder of one heap copy of a list element -*- C++ -*-===//
#pragma once

#include <cstdint>

namespace Gtl {

// One holder per cell: no copying, so refs stays 1 while the owning node lives.
template <class T> class RefPtr {
public:
    explicit RefPtr(T const &value) : cell(new Cell{new T(value), 1}) {}
    RefPtr(const RefPtr &) = delete;
    RefPtr &operator=(const RefPtr &) = delete;
    ~RefPtr() { DecrementRefPtr(); }

    void DecrementRefPtr() {
        if (cell && --cell->refs == 0) {
            delete cell->data;
            delete cell;
            cell = nullptr;
        }
    }
    T &Data() { return *cell->data; }

private:
    struct Cell {
        T *data;
        uint32_t refs;
    };
    Cell *cell;
};

} // namespace Gtl
