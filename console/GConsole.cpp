//===- console/GConsole.cpp - Typed lines into console transmissions ---------===//
#include "kiv/console/GConsole.h"

#include <memory>

#include "kiv/core/GId.h"
#include "kiv/messaging/GTransmission.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GAttribute.h"
#include "kiv/persist/GDataMapAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GUIntAttrib.h"
#include "kiv/platform/TextFunctions.h"

namespace {

// Turns a typed line into a transmission. ParseCommand cuts the text into tokens in place, looks
// the first one up by name among the registered commands and offers the rest, in order, to the
// command's parameters. MatchToken2Parameter converts a token, tests it with Passes and collects
// the accepted value in a map. The transmission is stored only after the last parameter has been
// handled, so a line that fails halfway sends nothing. A line can succeed only once a command has
// been added and a transmitter set.
bool Passes(unsigned long filter, GAttribute &value, GAttribute *reference) {
    if (filter == GFILTER_NONE)
        return true;
    if (!reference)
        return false; // nothing to compare with
    // The token's value stands on the left: with a numeric reference of 5, GFILTER_GREATER accepts
    // 6 and turns down 5.
    GCompareableClass &left = value;
    GCompareableClass &right = *reference;
    switch (filter) {
    case GFILTER_EQUAL:
        return left == right;
    case GFILTER_NOT_EQUAL:
        return left != right;
    case GFILTER_GREATER:
        return left > right;
    case GFILTER_LESS:
        return left < right;
    case GFILTER_GREATER_EQUAL:
        return left >= right;
    case GFILTER_LESS_EQUAL:
        return left <= right;
    default:
        return false;
    }
}

void WriteParamFault(unsigned long index, const char *reason) {
    Console << "Param[" << index << "]: ";
    Console << reason;
}

// A blank attribute of the template's class; null when the template makes none.
GAttribute *FreshAttribute(GCommandParameter *parameter) {
    if (!parameter || !parameter->attribute)
        return nullptr;
    // The token is converted into a separate object because the template must keep its own value
    // as the filter's reference. The caller owns the result.
    GReplicator *made = parameter->attribute->Replicate();
    GAttribute *fresh = dynamic_cast<GAttribute *>(made);
    if (made && !fresh) {
        // Not an attribute, and with no destructor to call through: nothing safe to do with it.
        return nullptr;
    }
    return fresh;
}

} // namespace

long MatchToken2Parameter(unsigned long index, GDataMapAttrib &parms, GAttribute &value,
                          GCommandParameter *parameter, GString &token) {
    if (!parameter)
        return 0;
    bool required = parameter->required;
    // A chain that comes back on itself is walked once: slow trails fast at half speed.
    GCommandParameter *slow = parameter;
    bool moveSlow = false;
    for (GCommandParameter *record = parameter; record; record = record->alternative) {
        // A mismatch is reported only at the end of the chain, since a later alternative may still
        // accept the token. An optional chain ends without a message.
        bool last = record->alternative == nullptr;
        if (!(value << token)) {
            if (last && required) {
                WriteParamFault(index, "Expected different type.\n");
                return -1;
            }
        } else if (Passes(record->filter, value, record->attribute)) {
            // The id is the parameter's place in the command, not the token's place in the line:
            // if optional parameter 0 is passed over, the first token can still arrive with id 1.
            value.id = uint32_t(index);
            parms.value.AddAttrib(value);
            return 1;
        } else if (last && required) {
            WriteParamFault(index, "Failed filter check.\n");
            return -1;
        }
        if (moveSlow)
            slow = slow->alternative;
        moveSlow = !moveSlow;
        // In a chain that loops, the next record sooner or later is the one slow stands on. A
        // record that names itself as its alternative stops here in the first round, after one
        // try.
        if (record->alternative == slow)
            break;
    }
    return 0;
}

GConsole::GConsole(GStreamBase &stream)
    : GString(stream), transmitter(nullptr),
      commands(std::make_unique<Gtl::List<GConsoleCommand *>>()) {}

GConsole::~GConsole() {
    // The list holds plain pointers, so the commands must be deleted one by one before the list
    // itself goes.
    for (unsigned long i = 0; i < commands->Size(); ++i)
        delete (*commands)[i];
    commands.reset();
}

void GConsole::SetStream(GStreamBase &) {}
void GConsole::SetTransmitter(GTransmitter *t) {
    transmitter = t;
}

void GConsole::AddCommand(GConsoleCommand &command) {
    // A second registration of the same object would destroy it twice.
    unsigned long at;
    GConsoleCommand *added = &command;
    // The search is for the pointer, not the name. Two commands may share a name, and FindCommand
    // then answers the one added first.
    if (commands->Search(added, at))
        return;
    commands->Append(added);
}

bool GConsole::RemoveCommand(unsigned long) {
    return false;
}

GConsoleCommand *GConsole::FindCommand(unsigned long id) {
    for (unsigned long i = 0; i < commands->Size(); ++i)
        if ((*commands)[i]->id == id)
            return (*commands)[i];
    return nullptr;
}

GConsoleCommand *GConsole::FindCommand(unsigned char *name) {
    if (!name)
        return nullptr;
    for (unsigned long i = 0; i < commands->Size(); ++i) {
        GConsoleCommand *command = (*commands)[i];
        // A new command has a null name until its creator sets one; such a command is passed over
        // here and can still be found by id.
        if (command->name && StrCmp(command->name, name) == 0)
            return command;
    }
    return nullptr;
}

unsigned long GConsole::Size() {
    return commands->Size();
}

GConsoleCommand *GConsole::operator[](unsigned long i) {
    return i < commands->Size() ? (*commands)[i] : nullptr;
}

bool GConsole::ParseCommand() {
    Console << "\n:";
    unsigned char *text = nullptr;
    // If the read leaves text null, MakeTokens counts no tokens and the line is answered with
    // false.
    Console >> text;
    return ParseCommand(text);
}

unsigned long GConsole::MakeTokens(unsigned char *text, unsigned char **&tokens) {
    if (!text)
        return 0;
    unsigned long count = 0;
    bool inToken = false;
    // The first pass only counts, to size the array; the second cuts. For "ab  cd" the count is 2,
    // the blanks at offsets 2 and 3 become zero bytes, and the tokens start at offsets 0 and 4.
    for (unsigned char *p = text; *p; ++p) {
        bool white = isWhiteSpace(*p);
        if (!white && !inToken)
            ++count;
        inToken = !white;
    }
    if (count == 0)
        return 0;
    // Reached only with at least one token. For a count of 0 the caller's pointer is left as it
    // was and there is nothing to delete.
    tokens = new unsigned char *[count];
    unsigned long n = 0;
    inToken = false;
    for (unsigned char *p = text; *p; ++p) {
        if (isWhiteSpace(*p)) {
            *p = 0;
            inToken = false;
        } else if (!inToken) {
            tokens[n++] = p;
            inToken = true;
        }
    }
    return count;
}

void GConsole::PackTransmission(GTransmission &transmission, GConsoleCommand &command) {
    transmission.type = eConsoleTransmission;
    transmission.code = 0;
    GStringAttrib name;
    name.id = Id2Int("name");
    name.value = command.name;
    transmission.data.AddAttrib(name);
    GUIntAttrib id;
    id.id = Id2Int("cdid");
    // The attribute carries 32 bits while unsigned long can be wider, so a command id must fit in
    // 32 bits to arrive unchanged.
    id.value = uint32_t(command.id);
    transmission.data.AddAttrib(id);
}

bool GConsole::ParseCommand(unsigned char *text) {
    unsigned char **tokenArray = nullptr;
    unsigned long count = MakeTokens(text, tokenArray);
    if (count == 0)
        return false; // an empty or blank line, or the end of input
    // Owns the array from here on, so every early return below frees it. The tokens themselves
    // point into text, which must stay alive until parsing is done.
    std::unique_ptr<unsigned char *[]> tokens(tokenArray);

    GConsoleCommand *command = FindCommand(tokens[0]);
    if (!command) {
        Console << "Command not found\n";
        return false;
    }
    if (!transmitter) {
        Console << "Found match, but no transmitter ";
        Console << "to send messsages to.\n";
        return false;
    }

    GTransmission transmission(0, 0);
    PackTransmission(transmission, *command);
    GDataMapAttrib parms;
    parms.id = Id2Int("parm");

    // Token 0 is the command's name. The position moves on only when a parameter takes a token:
    // given an optional number and then a required string, "cmd hello" fails the number, stays at
    // 1 and gives "hello" to the string.
    unsigned long position = 1;
    for (unsigned long j = 0; j < command->parameters->Size(); ++j) {
        GCommandParameter *parameter = (*command->parameters)[j];
        bool required = parameter && parameter->required;
        if (required && position >= count) {
            Console << "Required token not found.\n";
            return false;
        }
        if (position >= count)
            continue; // an optional parameter with nothing left for it
        // Each parameter needs its own blank value, because the class to convert to comes from
        // that parameter's template.
        std::unique_ptr<GAttribute> fresh(FreshAttribute(parameter));
        if (!fresh) {
            // A template that makes no attribute can take no token.
            if (required) {
                WriteParamFault(j, "Expected different type.\n");
                return false;
            }
            continue;
        }
        GString token(tokens[position]);
        long matched = MatchToken2Parameter(j, parms, *fresh, parameter, token);
        // The reason has already been written to Console, so nothing is added here.
        if (matched < 0)
            return false;
        if (matched > 0)
            ++position;
    }

    if (parms.value.GetNumAttributes() > 0)
        transmission.data.AddAttrib(parms);
    // Tokens left over after the last parameter do not hold the command back; they are simply not
    // passed on.
    transmitter->Store(transmission);
    return true;
}
