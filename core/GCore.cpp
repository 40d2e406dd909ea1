//===- core/GCore.cpp - Repositories of the registry ---------------------------===//
// The root repository is the only one ever activated, under "/". The core calls its own
// operations through the table, so an override in a derived core changes them all.
//===----------------------------------------------------------------------===//
#include "core/GCore.h"

#include "core/GCoreSystem.h"
#include "persist/GRepository.h"

GCore *gCore = nullptr;
unsigned char *GS_GRepositoryName =
    reinterpret_cast<unsigned char *>(const_cast<char *>("kiv.rep"));

GCore::GCore() : GCore(GString(GS_GRepositoryName)) {}

GCore::GCore(GString root)
    : currentRepository(nullptr),
      activeRepositories(std::make_unique<Gtl::List<GCoreRepositoryPath *>>()), rootLoaded(false) {
    cwd = "";
    LoadRootRepository(root, false);
}

// After a failed load the current repository is an unloaded object that no record names;
// it is the core's to release when it is replaced or the core goes.
void GCore::DropOrphan() {
    if (!currentRepository)
        return;
    for (unsigned long i = 0; i < activeRepositories->Size(); ++i) {
        GCoreRepositoryPath *record = (*activeRepositories)[i];
        if (record && record->repository == currentRepository)
            return;
    }
    delete currentRepository;
    currentRepository = nullptr;
}

GCore::~GCore() {
    DropOrphan();
    for (unsigned long i = 0; i < activeRepositories->Size(); ++i) {
        GCoreRepositoryPath *record = (*activeRepositories)[i];
        if (!record)
            continue;
        // An active repository is never saved by the core; its memory goes without a write.
        if (record->repository) {
            record->repository->DestroyCoreMemory();
            delete record->repository;
        }
        delete record;
    }
    activeRepositories.reset();
}

bool GCore::GetStartupInfo(GStartupInfo &out) {
    out = startupInfo;
    return true;
}
GStartupInfo *GCore::GetStartupInfo() {
    return &startupInfo;
}
bool GCore::IsRootLoaded() {
    return rootLoaded;
}

bool GCore::LoadRootRepository(GString name, bool create) {
    if (rootLoaded && !UnloadRootRepository()) {
        rootLoaded = false;
        return false;
    }
    DropOrphan();
    GRepository *repository = new GRepository;
    rootLoaded = repository->Init(name, create, false);
    if (rootLoaded) {
        GCoreRepositoryPath *record = new GCoreRepositoryPath;
        record->path = "/";
        record->repository = repository;
        activeRepositories->Append(record);
    }
    currentRepository = repository;
    cwd = "/";
    return rootLoaded;
}

bool GCore::UnloadRootRepository() {
    currentRepository = nullptr;
    cwd = "";
    DeactivateRepository(GString("/"));
    return !rootLoaded;
}

Gtl::List<GCoreRepositoryPath *> *GCore::GetActiveRepositories() {
    return activeRepositories.get();
}

bool GCore::ActivateRepository(GString, bool) {
    return false;
}

bool GCore::DeactivateRepository(GString path) {
    unsigned long pos = 0;
    GRepository *repository = FindActivePathAndPos(path, pos);
    if (!repository)
        return false;
    if (currentRepository == repository) {
        currentRepository = nullptr;
        cwd = "/";
    }
    if (path == GString("/"))
        rootLoaded = false;
    delete repository;
    GCoreRepositoryPath *record = nullptr;
    activeRepositories->Remove(pos, record);
    delete record;
    return true;
}

GRepository *GCore::FindActivePathAndPos(GString path, unsigned long &pos) {
    for (pos = 0; pos < activeRepositories->Size(); ++pos) {
        GCoreRepositoryPath *record = (*activeRepositories)[pos];
        if (record && record->path == path)
            return record->repository;
    }
    return nullptr;
}

GRepository *GCore::FindActivePath(GString path) {
    unsigned long pos = 0;
    return FindActivePathAndPos(path, pos);
}

bool GCore::SetFindType(eFindType) {
    return false;
}
GCore::eFindType GCore::GetFindType() {
    return eFindDefault;
}
void GCore::PopFindType() {}
void GCore::PushFindType() {}
GRepository *GCore::CurrentRepository() {
    return currentRepository;
}
bool GCore::FindPath() {
    return false;
}

bool GCore::SetCWD(GString path) {
    GRepository *repository = FindActivePath(path);
    if (!repository)
        return false;
    currentRepository = repository;
    cwd = path;
    return true;
}

GString GCore::GetCWD() {
    return cwd;
}
void GCore::PushCWD() {}
void GCore::PopCWD() {}

GCoreSystem::GCoreSystem(unsigned long argc, unsigned char **argv)
    : GCoreSystem(argc, argv, GString(GS_GRepositoryName)) {}

GCoreSystem::GCoreSystem(unsigned long argc, unsigned char **argv, GString root) : GCore(root) {
    startupInfo.argc = uint32_t(argc);
    startupInfo.argv = argv;
    startupInfo.rootLoadedAtStart = IsRootLoaded();
}

GCoreSystem::~GCoreSystem() {}
