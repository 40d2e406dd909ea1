//===- console/GConsole.h - Typed lines into console transmissions -*- C++ -*-===//
// A console is a string bound to a stream it does not own. A parsed line that names a
// registered command becomes one transmission (type 1, code 0) with the attributes "name",
// "cdid" and, when any parameter matched, "parm", stored in the transmitter. Prompts and
// messages go to the global Console, whichever console parses. The virtual operations follow
// the string's, in a fixed order.
//===----------------------------------------------------------------------===//
#pragma once

#include <memory>

#include "kiv/console/GConsoleCommand.h"
#include "kiv/gtl/List.h"
#include "kiv/platform/GString.h"
#include "kiv/platform/KivApi.h"

class GTransmission;
class GTransmitter;

class KIV_API GConsole : public GString {
public:
    explicit GConsole(GStreamBase &stream);
    GConsole(const GConsole &) = delete;
    GConsole &operator=(const GConsole &) = delete;
    // Destroys every registered command.
    ~GConsole() override;

    // Has no effect: the console keeps the stream it was built with.
    virtual void SetStream(GStreamBase &stream);
    virtual void SetTransmitter(GTransmitter *transmitter);
    // Takes ownership of a command made with new. The same object is taken only once.
    virtual void AddCommand(GConsoleCommand &command);
    // Has no effect; answers false.
    virtual bool RemoveCommand(unsigned long id);
    // The first registered command with the id, or null.
    virtual GConsoleCommand *FindCommand(unsigned long id);
    // The first registered command with the name (same bytes, case counts), or null.
    virtual GConsoleCommand *FindCommand(unsigned char *name);
    // The number of registered commands.
    virtual unsigned long Size();
    // The command at position i, 0 the first registered; null past the end.
    virtual GConsoleCommand *operator[](unsigned long i);
    // Prompts, reads one line of at most 99 characters from Console and parses it.
    virtual bool ParseCommand();
    // Parses text, overwriting its white space with zero bytes; true when a transmission was
    // stored.
    virtual bool ParseCommand(unsigned char *text);

    using GString::Size;
    // Lets console[0] pick the command instead of a character of the text.
    GConsoleCommand *operator[](int i) {
        return i < 0 ? nullptr : (*this)[static_cast<unsigned long>(i)];
    }

    // Splits text in place; when there are tokens, tokens gets a new[] array of their starts,
    // which the caller deletes.
    unsigned long MakeTokens(unsigned char *text, unsigned char **&tokens);
    // Sets the console kind and adds "name" and "cdid".
    void PackTransmission(GTransmission &transmission, GConsoleCommand &command);

private:
    // A console's text is its stream's, so the string's assignments stay out of reach, as the
    // deleted copy would leave them; named here so that they are not hidden by it.
    using GString::operator=;

    GTransmitter *transmitter;
    std::unique_ptr<Gtl::List<GConsoleCommand *>> commands;
};

extern KIV_API GConsole Console;
