//===- core/GCore.cpp - Repositories of the registry ---------------------------===//
// The root repository is the only one ever activated, under "/". The core calls its own
// operations through the table, so an override in a derived core changes them all.
//===----------------------------------------------------------------------===//
#include "kiv/core/GCore.h"
#include "kiv/core/GCoreState.h"

#include "kiv/core/GCoreSystem.h"
#include "kiv/persist/GRepository.h"

// Keeps a core's active repositories as path records in one list, next to the current repository,
// the working path and the start-up record, all held in state. Construction tries to load the
// root, which adds the "/" record on success; lookups walk the list by path, and deactivating a
// path deletes its repository and record together. A failed load leaves a current repository
// outside the list, so the next load and the destructor both check for one.
GCore *gCore = nullptr;
// The characters are a string literal with const cast away, so they must not be written to;
// pointing the variable elsewhere changes the default for cores made later.
unsigned char *GS_GRepositoryName =
    reinterpret_cast<unsigned char *>(const_cast<char *>("kiv.rep"));

GCore::GCore() : GCore(GString(GS_GRepositoryName)) {}

GCore::GCore(GString root) : state(std::make_unique<State>()) {
    state->activeRepositories = new Gtl::List<GCoreRepositoryPath *>;
    // During construction this virtual call runs GCore's own version, even when a derived core
    // overrides it.
    LoadRootRepository(root, false);
}

// After a failed load the current repository is an unloaded object that no record names;
// it is the core's to release when it is replaced or the core goes.
void GCore::DropOrphan() {
    if (!state->currentRepository)
        return;
    for (unsigned long i = 0; i < state->activeRepositories->Size(); ++i) {
        GCoreRepositoryPath *record = (*state->activeRepositories)[i];
        if (record && record->repository == state->currentRepository)
            return;
    }
    delete state->currentRepository;
    state->currentRepository = nullptr;
}

GCore::~GCore() {
    // Must come before the loop, since it compares the current repository with the records the
    // loop deletes.
    DropOrphan();
    for (unsigned long i = 0; i < state->activeRepositories->Size(); ++i) {
        GCoreRepositoryPath *record = (*state->activeRepositories)[i];
        if (!record)
            continue;
        // An active repository is never saved by the core; its memory goes without a write.
        if (record->repository) {
            record->repository->DestroyCoreMemory();
            delete record->repository;
        }
        delete record;
    }
    delete state->activeRepositories;
}

bool GCore::GetStartupInfo(GStartupInfo &out) {
    out = state->startupInfo;
    return true;
}
GStartupInfo *GCore::GetStartupInfo() {
    return &state->startupInfo;
}
bool GCore::IsRootLoaded() {
    return state->rootLoaded;
}

bool GCore::LoadRootRepository(GString name, bool create) {
    // This class's unload fails only when the list has no "/" record; clearing the flag then lets
    // a later call go straight to loading.
    if (state->rootLoaded && !UnloadRootRepository()) {
        state->rootLoaded = false;
        return false;
    }
    DropOrphan();
    GRepository *repository = new GRepository;
    state->rootLoaded = repository->Init(name, create, false);
    if (state->rootLoaded) {
        GCoreRepositoryPath *record = new GCoreRepositoryPath;
        record->path = "/";
        record->repository = repository;
        state->activeRepositories->Append(record);
    }
    state->currentRepository = repository;
    state->cwd = "/";
    return state->rootLoaded;
}

bool GCore::UnloadRootRepository() {
    state->currentRepository = nullptr;
    state->cwd = "";
    // The current repository is already null, so DeactivateRepository skips its own reset and the
    // working path stays empty instead of becoming "/".
    DeactivateRepository(GString("/"));
    return !state->rootLoaded;
}

Gtl::List<GCoreRepositoryPath *> *GCore::GetActiveRepositories() {
    return state->activeRepositories;
}

bool GCore::ActivateRepository(GString, bool) {
    return false;
}

bool GCore::DeactivateRepository(GString path) {
    unsigned long pos = 0;
    GRepository *repository = FindActivePathAndPos(path, pos);
    if (!repository)
        return false;
    if (state->currentRepository == repository) {
        state->currentRepository = nullptr;
        state->cwd = "/";
    }
    // UnloadRootRepository takes its answer from this flag.
    if (path == GString("/"))
        state->rootLoaded = false;
    delete repository;
    GCoreRepositoryPath *record = nullptr;
    state->activeRepositories->Remove(pos, record);
    delete record;
    return true;
}

GRepository *GCore::FindActivePathAndPos(GString path, unsigned long &pos) {
    // pos doubles as the loop counter: a match on the second record leaves 1, while a miss leaves
    // Size(), which is no valid index.
    for (pos = 0; pos < state->activeRepositories->Size(); ++pos) {
        GCoreRepositoryPath *record = (*state->activeRepositories)[pos];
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
    return state->currentRepository;
}
bool GCore::FindPath() {
    return false;
}

bool GCore::SetCWD(GString path) {
    // The path must equal an active record's path; on a miss the current repository and working
    // path stay as they were.
    GRepository *repository = FindActivePath(path);
    if (!repository)
        return false;
    state->currentRepository = repository;
    state->cwd = path;
    return true;
}

GString GCore::GetCWD() {
    return state->cwd;
}
void GCore::PushCWD() {}
void GCore::PopCWD() {}

GCoreSystem::GCoreSystem(unsigned long argc, unsigned char **argv)
    : GCoreSystem(argc, argv, GString(GS_GRepositoryName)) {}

GCoreSystem::GCoreSystem(unsigned long argc, unsigned char **argv, GString root) : GCore(root) {
    state->startupInfo.argc = uint32_t(argc);
    state->startupInfo.argv = argv;
    // The base constructor has already tried the root, so this keeps the outcome of that first
    // load.
    state->startupInfo.rootLoadedAtStart = IsRootLoaded();
}

GCoreSystem::~GCoreSystem() {}
