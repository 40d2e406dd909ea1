//===- tools/kivrep/Kivrep.cpp - The repository tool's command line ---------===//
// kivrep COMMAND FILE [ITEM...]: keeps the repository file that tells the engine which
// add-ons are installed. Paths are used as file names only; nothing goes through a shell.
//===----------------------------------------------------------------------===//
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "Kivrep.h"
#include "RepositoryTool.h"
#include "kiv/platform/Printable.h"

namespace {

// One text serves two outlets: the help verb prints it to standard output, and Usage prints it to
// standard error after the problem. The exit statuses it lists are what scripts rely on, so a
// change to what a verb returns has to be made here as well.
const char kUsage[] =
    "usage: kivrep COMMAND FILE [IMAGE...]\n"
    "\n"
    "Keeps a Kiv repository file: the list of add-on classes the engine can load.\n"
    "\n"
    "commands:\n"
    "  init FILE                 write a new, empty repository to FILE (which must not exist)\n"
    "  list FILE                 one line per entry: kind, class id, FRNM, VRID, MDNM, and\n"
    "                            whether the image file named by MDNM is present\n"
    "  check FILE                say whether FILE is sound, otherwise name the first damage\n"
    "                            found and its byte offset; then one line per entry: ok,\n"
    "                            image missing, or no image\n"
    "  register FILE IMAGE...    load each add-on image and let it register its classes in\n"
    "                            FILE, then save FILE; image paths are made absolute first;\n"
    "                            a folder stands for every .so in it, in name order.\n"
    "                            Each class registered is shown, and a note says when kiv\n"
    "                            never loads it (only the screen, input and timer classes)\n"
    "  unregister FILE ITEM...   remove classes from FILE, then save FILE. An ITEM is an\n"
    "                            add-on image (it removes its own classes), a folder of them,\n"
    "                            a class id as list shows it (its entry goes), or the path of\n"
    "                            an image that is gone (every entry naming it goes)\n"
    "  --help                    show this text\n"
    "  --version                 show the version\n"
    "\n"
    "register and unregister save nothing when any item fails.\n"
    "\n"
    "exit status:\n"
    "  0  done (check: FILE is sound and every image it names is there)\n"
    "  1  FILE is damaged\n"
    "  2  bad command line\n"
    "  3  FILE is missing, cannot be read and written, already exists (init), cannot\n"
    "     be locked, or could not be saved (it is then left as it was, unless the\n"
    "     message says it was replaced but may not be on the disk yet)\n"
    "  4  an image is missing, will not load as an add-on, or refused; or unregister\n"
    "     found no entry for an ITEM\n"
    "  5  FILE could not be loaded: not enough memory, or reading it failed\n"
    "     (or opening or closing it: an I/O error, no descriptors left); try again\n"
    "  6  check: FILE is sound, but an entry names an image that is missing\n"
    "\n"
    "register and unregister hold FILE's writers' lock (FILE.lock beside its real\n"
    "path) from loading to saving, so writers take turns; list and check take none.\n";

// Answers the status as well as printing, so a check in Verbs can report and leave in one return
// statement.
int Usage(const std::string &problem) {
    // The problem may quote the command line: shown escaped.
    std::cerr << "kivrep: " << Printable(problem.c_str(), PrintStyle::kLine) << "\n" << kUsage;
    // The qualified name is the exit status; the bare kUsage printed above is the help text.
    return RepositoryTool::kUsage;
}

} // namespace

namespace {
// Declared ahead so that KivrepMain can call it; the unnamed namespace reopened below is the same
// one, so this is the function defined there.
int Verbs(int argc, char **argv);
} // namespace

// Memory that runs out anywhere on the way ends the tool with the resource status, not abort.
int KivrepMain(int argc, char **argv) {
    // bad_alloc derives from std::exception, so its handler has to come first or the general one
    // would take it.
    try {
        return Verbs(argc, argv);
    } catch (const std::bad_alloc &) {
        // A fixed text, so no message string has to be built when memory has just run out.
        std::cerr << "kivrep: not enough memory\n";
    } catch (const std::exception &e) {
        std::cerr << "kivrep: " << Printable(e.what(), PrintStyle::kLine) << "\n";
    }
    // Reached only from the two handlers, since the try block itself returns.
    return RepositoryTool::kResourceFault;
}

namespace {
// Works through the command line from left to right: argv[1] is the verb, argv[2] the repository
// file, and argv[3] onwards the items. Each check lets the later ones index argv without looking
// again.
int Verbs(int argc, char **argv) {
    if (argc < 2)
        return Usage("no command given");
    const std::string verb = argv[1];
    // Looked for only in the verb's place and before a file is asked for; in "kivrep list --help"
    // the second word is taken as the file name.
    if (verb == "--help" || verb == "-h" || verb == "help") {
        std::cout << kUsage;
        return RepositoryTool::kDone;
    }
    if (verb == "--version") {
        // The literals are joined at compile time, so KIV_VERSION has to be a string literal.
        std::cout << "kivrep " KIV_VERSION "\n";
        // A version that could not be written has not been given.
        return std::cout.flush() ? RepositoryTool::kDone : RepositoryTool::kFileFault;
    }
    const bool takesImages = verb == "register" || verb == "unregister";
    // Comes before the count checks, so a mistyped verb with no file is reported as unknown, not
    // as lacking a file.
    if (!takesImages && verb != "init" && verb != "list" && verb != "check")
        return Usage("unknown command '" + verb + "'");
    if (argc < 3)
        return Usage(verb + ": no repository file given");
    // "list a b" has an argc of 4 and is refused, so a second name is never silently ignored.
    if (!takesImages && argc > 3)
        return Usage(verb + " takes one repository file");
    if (takesImages && argc < 4)
        return Usage(verb + (verb == "register" ? ": no add-on image given"
                                                : ": no add-on image or class id given"));
    const std::string file = argv[2];
    // An empty argument still counts in argc, so the count checks above let it through.
    if (file.empty())
        return Usage(verb + ": the repository file name is empty");

    RepositoryTool tool(argc, argv);
    if (verb == "init")
        return tool.Init(file);
    if (verb == "list")
        return tool.List(file);
    if (verb == "check")
        return tool.Check(file);
    // Only register and unregister get this far, and argc is at least 4, so the list holds at
    // least one item: "register r a.so b.so" has an argc of 5 and passes a.so and b.so. The last
    // argument is true to register and false to unregister.
    return tool.Register(file, std::vector<std::string>(argv + 3, argv + argc), verb == "register");
}
} // namespace
