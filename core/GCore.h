//===- core/GCore.h - The component registry -------------------*- C++ -*-===//
// Owns the root repository, the list of active repositories and the working path, and turns
// class ids into interface objects. Add-ons call it only through its virtual operations, whose
// order they share with us: never insert one.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/core/GCoreRepositoryPath.h"
#include "kiv/core/GId.h"
#include "kiv/core/GStartupInfo.h"
#include "kiv/gtl/List.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

class GBaseInterface;
class GComponent;
class GRepository;
class reGComponent;

class KIV_API GCore {
public:
    enum eFindType { eFindDefault = 0 };

    GCore();
    // A core whose root repository is the file root rather than GS_GRepositoryName.
    explicit GCore(GString root);

    virtual bool LoadFactory(const GId &clsid, void **factory);
    virtual bool LoadRegisteredComponent(const GId &clsid, GComponent &component);
    virtual GRepository *FindActivePathAndPos(GString path, unsigned long &pos);
    virtual ~GCore();
    virtual bool LoadComponent(const GId &clsid, GBaseInterface *outer, const GId &iid,
                               GBaseInterface **out);
    virtual bool RegisterComponent(reGComponent &entry, bool reg);
    virtual bool RegisterComponent(GString path, bool reg);
    virtual bool GetStartupInfo(GStartupInfo &out);
    virtual GStartupInfo *GetStartupInfo();
    virtual bool IsRootLoaded();
    virtual bool LoadRootRepository(GString name, bool create);
    virtual bool UnloadRootRepository();
    virtual Gtl::List<GCoreRepositoryPath *> *GetActiveRepositories();
    virtual bool ActivateRepository(GString path, bool create);
    virtual bool DeactivateRepository(GString path);
    virtual GRepository *FindActivePath(GString path);
    virtual bool SetFindType(eFindType type);
    virtual eFindType GetFindType();
    virtual void PopFindType();
    virtual void PushFindType();
    virtual GRepository *CurrentRepository();
    virtual bool FindPath();
    virtual bool SetCWD(GString path);
    virtual GString GetCWD();
    virtual void PushCWD();
    virtual void PopCWD();

    GCore(const GCore &) = delete;
    GCore &operator=(const GCore &) = delete;

protected:
    // The repositories, the working path and the start-up record (core/GCoreState.h): the
    // core's own, so they may change without moving anything add-ons see.
    struct State;
    std::unique_ptr<State> state;

private:
    void DropOrphan();
};

extern KIV_API GCore *gCore;
extern KIV_API unsigned char *GS_GRepositoryName; // "kiv.rep", relative to the working directory
