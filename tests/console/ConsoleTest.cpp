//===- tests/console/ConsoleTest.cpp - Lines into console transmissions ------===//
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kiv/console/GConsole.h"
#include "kiv/core/GId.h"
#include "kiv/messaging/GReceiver.h"
#include "kiv/messaging/GTransmitter.h"
#include "kiv/persist/GDataMapAttrib.h"
#include "kiv/persist/GIntAttrib.h"
#include "kiv/persist/GStringAttrib.h"
#include "kiv/persist/GUIntAttrib.h"
#include "kiv/persist/GVoidAttrib.h"
#include "kiv/platform/Streams.h"

namespace {

// Checks how a console turns a typed line into a transmission. The ConsoleParse fixture registers
// a fixed table of commands, gives the console a transmitter and attaches a Recorder to it. Parse
// runs one line, sends what was stored and returns the printed text beside the recorded
// transmissions. Describe and IdText render a transmission's data map as one string, so a whole
// result is compared at once. The remaining tests cover splitting into tokens, the global Console
// and lines read from standard input.
std::string IdText(uint32_t id) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        char c = char(id >> (8 * i));
        // A byte that does not print turns the whole id into a decimal number. Parameter keys such
        // as 0 and 1 come out this way, while an id packed from four letters, lowest byte first,
        // gives those letters back. A byte of 0x80 or more fails one of the two tests whether char
        // is signed or not.
        if (c < ' ' || c > '~')
            return std::to_string(id);
        text += c;
    }
    return text;
}

// "id=TYPE:value" per attribute, in map order; nested maps in braces.
std::string Describe(GDataMap &map) {
    std::string out;
    for (unsigned long i = 0; i < map.GetNumAttributes(); ++i) {
        GVoidAttrib a;
        if (!map.FindAttrib(&a, i, SearchByIndex))
            return out + "<unreadable>";
        unsigned long bytes = static_cast<unsigned long>(a.elementSize) * a.count;
        std::string value;
        // Four bytes are put together lowest first, so 5, 0, 0, 0 reads as 5 on a host of either
        // byte order. For another size data is not read here, as it may hold fewer than four
        // bytes.
        uint32_t word = bytes == 4 ? uint32_t(a.data[0]) | uint32_t(a.data[1]) << 8 |
                                         uint32_t(a.data[2]) << 16 | uint32_t(a.data[3]) << 24
                                   : 0;
        if (a.type == Id2Int("UINT") && bytes == 4) {
            value = std::to_string(word);
        } else if (a.type == Id2Int("INT ") && bytes == 4) {
            value = std::to_string(static_cast<int32_t>(word));
        } else if (a.type == Id2Int("STR ") && bytes > 0) {
            // The text runs to its first zero byte, so the stored value must hold one; the size
            // test keeps an empty attribute from being read.
            value = reinterpret_cast<const char *>(a.data);
        } else if (a.type == Id2Int("DMAP")) {
            GDataMap nested;
            nested.SetBuffer(a.data, bytes);
            value = "{" + Describe(nested) + "}";
        } else {
            value = "?";
        }
        out += (i ? " " : "") + IdText(a.id) + "=" + IdText(a.type) + ":" + value;
    }
    return out;
}

class Recorder : public GReceiver {
public:
    long Listen(GTransmission &t) override {
        seen.push_back(std::to_string(t.type) + "." + std::to_string(t.code) + " " +
                       Describe(t.data));
        return 0;
    }
    using GReceiver::Listen;
    std::vector<std::string> seen;
};

// An attribute class whose templates make no blank copies.
class NoReplicaAttrib : public GUIntAttrib {
public:
    GReplicator *Replicate() override { return nullptr; }
};

class ConsoleParse : public testing::Test {
protected:
    void SetUp() override {
        hub.AddReceiver(recorder);
        console.SetTransmitter(&hub);

        // Positions follow the order of these calls: go is 0, the seven filter commands are 7 to
        // 13 and the second go is 16, which makes 17. FindsCommandsByIdNameAndPosition counts on
        // them, so a command added in between moves its numbers.
        Command("go", 7, {});
        Command("set", 8, {Param(new GUIntAttrib, true, GFILTER_NONE)});
        Command("lt", 9, {Param(Int(10), true, GFILTER_LESS)});
        // A token that fails the first parameter is tried against its alternative: 2 is not equal
        // to 1 but passes the second template. 3 fails both and y is no number, which gives the
        // two different messages in the table.
        GCommandParameter *one = Param(Int(1), true, GFILTER_EQUAL);
        one->alternative = Param(Int(2), false, GFILTER_EQUAL);
        Command("alt", 10, {one});
        // An optional parameter stands before a required one. For "cmd abc" the number is passed
        // over and abc is stored under key 1. For "cmd 4" the number takes the single token and
        // nothing is left for the text, so the line is refused.
        Command("cmd", 11,
                {Param(new GUIntAttrib, false, GFILTER_NONE),
                 Param(new GStringAttrib, true, GFILTER_NONE)});
        Command("two", 12,
                {Param(new GUIntAttrib, true, GFILTER_NONE), Param(Int(10), true, GFILTER_LESS)});
        Command("opt", 13, {Param(new GUIntAttrib, false, GFILTER_NONE)});
        const std::pair<const char *, unsigned long> filters[] = {{"eq", GFILTER_EQUAL},
                                                                  {"ne", GFILTER_NOT_EQUAL},
                                                                  {"gt", GFILTER_GREATER},
                                                                  {"ls", GFILTER_LESS},
                                                                  {"ge", GFILTER_GREATER_EQUAL},
                                                                  {"le", GFILTER_LESS_EQUAL},
                                                                  {"bad", 42}};
        for (auto [name, filter] : filters)
            Command(name, 20, {Param(Int(10), true, filter)});
        Command("norep", 14, {Param(new NoReplicaAttrib, true, GFILTER_NONE)});
        // Neither a template without a blank copy nor a parameter without a template uses up a
        // token, so 5 reaches the third parameter and is stored under key 2.
        Command("skip", 15,
                {Param(new NoReplicaAttrib, false, GFILTER_NONE), Param(nullptr, false, 0),
                 Param(new GUIntAttrib, true, GFILTER_NONE)});
        Command("go", 99, {}); // the same name again: never found first
    }

    // Gives a bare pointer that nothing owns yet; it has to go into Param, which puts it in
    // templates.
    GIntAttrib *Int(int32_t v) {
        auto *a = new GIntAttrib;
        a->value = v;
        return a;
    }
    // The console releases neither parameters nor their templates: the fixture keeps them.
    GCommandParameter *Param(GAttribute *attribute, bool required, unsigned long filter) {
        if (attribute)
            templates.emplace_back(attribute);
        // Each parameter has its own allocation, so the pointer returned stays good when the
        // vector grows with later calls.
        parameters.push_back(std::make_unique<GCommandParameter>(
            GCommandParameter{attribute, required, filter, nullptr}));
        return parameters.back().get();
    }
    void Command(const char *name, unsigned long id, std::vector<GCommandParameter *> params) {
        auto *c = new GConsoleCommand;
        // The command points at the caller's characters and not at a copy, so name must outlive
        // it; the callers pass string literals. The field is a pointer to non-const, hence the
        // cast.
        c->name = reinterpret_cast<unsigned char *>(const_cast<char *>(name));
        c->id = id;
        for (GCommandParameter *p : params)
            c->parameters->Append(p);
        console.AddCommand(*c);
    }

    // Parses line; gives what Console wrote and what the hub received.
    std::pair<std::string, std::vector<std::string>> Parse(const std::string &line) {
        // ParseCommand writes zeros over the white space, so it gets a copy that may be changed
        // and that ends in a zero byte.
        std::vector<unsigned char> text(line.begin(), line.end());
        text.push_back(0);
        testing::internal::CaptureStdout();
        bool stored = console.ParseCommand(text.data());
        std::string out = testing::internal::GetCapturedStdout();
        // Parsing stores the transmission and Send hands it to the recorder, so this has to run
        // before seen is taken.
        hub.Send(true);
        std::vector<std::string> seen;
        seen.swap(recorder.seen);
        EXPECT_EQ(stored, !seen.empty()) << "ParseCommand answers whether it stored";
        return {out, seen};
    }

    // Members are destroyed from the last to the first: the console goes while its hub, the
    // parameters and the templates still exist, and the parameters go before the templates they
    // point to. Keep the declarations in this order.
    std::vector<std::unique_ptr<GAttribute>> templates;
    std::vector<std::unique_ptr<GCommandParameter>> parameters;
    GTransmitter hub;
    Recorder recorder;
    GConsole console{InOutStream};
};

const std::string kNone;

TEST_F(ConsoleParse, TableOfLines) {
    struct Case {
        const char *line;
        std::string output;
        std::string stored; // empty: nothing stored
    };
    // The keys in parm are parameter positions, not token positions, and a parameter that took
    // nothing has no entry. So "opt x" is stored without parm: x is no number, the parameter may
    // be missing, and the token left over is ignored like the extra ones after go.
    const Case cases[] = {
        {"go", "", "1.0 name=STR :go cdid=UINT:7"},
        {"   go   ", "", "1.0 name=STR :go cdid=UINT:7"},
        {"go\t", "", "1.0 name=STR :go cdid=UINT:7"},
        {"\b\r go \n", "", "1.0 name=STR :go cdid=UINT:7"},
        {"go extra tokens 5", "", "1.0 name=STR :go cdid=UINT:7"},
        {"", "", kNone},
        {"  \t  ", "", kNone},
        {"Go", "Command not found\n", kNone},
        {"gone", "Command not found\n", kNone},
        {"\vgo", "Command not found\n", kNone}, // vertical tab is not white space

        {"set 5", "", "1.0 name=STR :set cdid=UINT:8 parm=DMAP:{0=UINT:5}"},
        {"set", "Required token not found.\n", kNone},
        {"set x", "Param[0]: Expected different type.\n", kNone},

        {"lt 5", "", "1.0 name=STR :lt cdid=UINT:9 parm=DMAP:{0=INT :5}"},
        {"lt -3", "", "1.0 name=STR :lt cdid=UINT:9 parm=DMAP:{0=INT :-3}"},
        {"lt 12", "Param[0]: Failed filter check.\n", kNone},
        {"lt 10", "Param[0]: Failed filter check.\n", kNone},

        {"alt 1", "", "1.0 name=STR :alt cdid=UINT:10 parm=DMAP:{0=INT :1}"},
        {"alt 2", "", "1.0 name=STR :alt cdid=UINT:10 parm=DMAP:{0=INT :2}"},
        {"alt 3", "Param[0]: Failed filter check.\n", kNone},
        {"alt y", "Param[0]: Expected different type.\n", kNone},

        {"cmd abc", "", "1.0 name=STR :cmd cdid=UINT:11 parm=DMAP:{1=STR :abc}"},
        {"cmd 4 abc", "", "1.0 name=STR :cmd cdid=UINT:11 parm=DMAP:{0=UINT:4 1=STR :abc}"},
        {"cmd 4", "Required token not found.\n", kNone},
        {"cmd", "Required token not found.\n", kNone},

        {"two 1 5", "", "1.0 name=STR :two cdid=UINT:12 parm=DMAP:{0=UINT:1 1=INT :5}"},
        {"two 1 12", "Param[1]: Failed filter check.\n", kNone},
        {"two 1", "Required token not found.\n", kNone},

        {"opt", "", "1.0 name=STR :opt cdid=UINT:13"},
        {"opt 4", "", "1.0 name=STR :opt cdid=UINT:13 parm=DMAP:{0=UINT:4}"},
        {"opt x", "", "1.0 name=STR :opt cdid=UINT:13"},

        {"eq 10", "", "1.0 name=STR :eq cdid=UINT:20 parm=DMAP:{0=INT :10}"},
        {"eq 9", "Param[0]: Failed filter check.\n", kNone},
        {"ne 9", "", "1.0 name=STR :ne cdid=UINT:20 parm=DMAP:{0=INT :9}"},
        {"ne 10", "Param[0]: Failed filter check.\n", kNone},
        {"gt 11", "", "1.0 name=STR :gt cdid=UINT:20 parm=DMAP:{0=INT :11}"},
        {"gt 10", "Param[0]: Failed filter check.\n", kNone},
        {"ls 9", "", "1.0 name=STR :ls cdid=UINT:20 parm=DMAP:{0=INT :9}"},
        {"ge 10", "", "1.0 name=STR :ge cdid=UINT:20 parm=DMAP:{0=INT :10}"},
        {"ge 9", "Param[0]: Failed filter check.\n", kNone},
        {"le 10", "", "1.0 name=STR :le cdid=UINT:20 parm=DMAP:{0=INT :10}"},
        {"le 11", "Param[0]: Failed filter check.\n", kNone},
        {"bad 10", "Param[0]: Failed filter check.\n", kNone}, // an unknown kind never passes

        // A template that makes no blank attribute takes no token.
        {"norep 5", "Param[0]: Expected different type.\n", kNone},
        {"skip 5", "", "1.0 name=STR :skip cdid=UINT:15 parm=DMAP:{2=UINT:5}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("line \"") + c.line + "\"");
        auto [out, seen] = Parse(c.line);
        EXPECT_EQ(out, c.output);
        if (c.stored.empty()) {
            EXPECT_TRUE(seen.empty()) << "nothing may be stored";
        } else {
            EXPECT_EQ(seen, std::vector<std::string>{c.stored});
        }
    }
}

// Parse still sends the fixture's hub, but the console no longer knows it, so the recorder stays
// empty and ParseCommand has to answer false.
TEST_F(ConsoleParse, WithoutATransmitterAMatchIsOnlyReported) {
    console.SetTransmitter(nullptr);
    auto [out, seen] = Parse("go");
    EXPECT_EQ(out, "Found match, but no transmitter to send messsages to.\n");
    EXPECT_TRUE(seen.empty());
    std::tie(out, seen) = Parse("nothing");
    EXPECT_EQ(out, "Command not found\n") << "an unknown command is reported first";
}

TEST_F(ConsoleParse, ParsingOverwritesWhiteSpaceInPlace) {
    unsigned char text[] = " set\t5 ";
    testing::internal::CaptureStdout();
    EXPECT_TRUE(console.ParseCommand(text));
    testing::internal::GetCapturedStdout();
    // Seven characters and the terminator make eight bytes. The blank at 0, the tab at 4 and the
    // blank at 6 turn to zero; the last zero was there before.
    const unsigned char expected[] = {0, 's', 'e', 't', 0, '5', 0, 0};
    EXPECT_EQ(0, memcmp(text, expected, sizeof expected));
}

TEST_F(ConsoleParse, FindsCommandsByIdNameAndPosition) {
    EXPECT_EQ(console.Size(), 17u);
    unsigned char go[] = "go", missing[] = "gox";
    ASSERT_NE(console.FindCommand(go), nullptr);
    EXPECT_EQ(console.FindCommand(go)->id, 7u) << "the first of two same-named commands";
    EXPECT_EQ(console.FindCommand(missing), nullptr);
    EXPECT_EQ(console.FindCommand(static_cast<unsigned char *>(nullptr)), nullptr);
    EXPECT_EQ(console.FindCommand(20ul), console[7]) << "the first with the id";
    EXPECT_EQ(console.FindCommand(99ul), console[16]);
    EXPECT_EQ(console.FindCommand(5ul), nullptr);
    EXPECT_EQ(console[0], console.FindCommand(go));
    EXPECT_EQ(console[17], nullptr) << "past the end";
    EXPECT_FALSE(console.RemoveCommand(7));
    EXPECT_EQ(console.Size(), 17u) << "RemoveCommand has no effect";
}

TEST_F(ConsoleParse, TheSameCommandObjectIsTakenOnce) {
    // Sameness goes by object, not by name: this offers the console the very object it holds,
    // while the second go of SetUp is a separate object and does count.
    GConsoleCommand *again = console[0];
    console.AddCommand(*again); // destroying it twice would be fatal
    EXPECT_EQ(console.Size(), 17u);
}

TEST(ConsoleTokens, SplitsOnTheFiveWhiteSpaceCodes) {
    GConsole console(InOutStream);
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    // Vertical tab and form feed stay inside a token, and quotes do not group: the quoted text
    // gives two tokens with the quote marks still on them.
    const std::vector<Case> cases = {
        {"", {}},
        {" \t\r\n\b", {}},
        {"a", {"a"}},
        {"  ab  c\td\ne\rf\bg ", {"ab", "c", "d", "e", "f", "g"}},
        {"x\vy\fz", {"x\vy\fz"}},
        {"\"quoted text\"", {"\"quoted", "text\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<unsigned char> text(c.text.begin(), c.text.end());
        text.push_back(0);
        unsigned char **tokens = nullptr;
        unsigned long n = console.MakeTokens(text.data(), tokens);
        ASSERT_EQ(n, c.tokens.size());
        if (n == 0) {
            EXPECT_EQ(tokens, nullptr) << "no array is made for no tokens";
            continue;
        }
        for (unsigned long i = 0; i < n; ++i)
            EXPECT_EQ(reinterpret_cast<char *>(tokens[i]), c.tokens[i]);
        delete[] tokens;
    }
}

TEST(ConsoleGlobal, IsBoundToTheConsoleStreams) {
    EXPECT_EQ(Console.GetStream(), &InOutStream);
    EXPECT_EQ(Console.Size(), 0u) << "the host registers no commands";
}

// Feeds standard input from a pipe for the duration of a test.
class StandardInput {
public:
    explicit StandardInput(const std::string &text) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        // The whole text is written before anything reads it, so it must fit into the pipe's
        // buffer; a longer one would block here.
        EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        // With the last write end closed, a reader gets end of input after the text instead of
        // waiting for more.
        close(fds[1]);
        saved = dup(0);
        dup2(fds[0], 0);
        close(fds[0]);
        // Drops an end-of-file mark that earlier reading left on stdin, which could make the next
        // read fail at once.
        clearerr(stdin);
    }
    ~StandardInput() {
        dup2(saved, 0);
        close(saved);
        clearerr(stdin);
    }

private:
    int saved;
};

TEST_F(ConsoleParse, ReadsLinesOfAtMost99CharactersFromStandardInput) {
    // 99 characters: "set", blanks, then "7"; the 100th and later are dropped with the line.
    std::string longLine = "set" + std::string(95, ' ') + "7" + "8 and more";
    // Three letters and 95 blanks put the 7 at index 98, the 99th character. One character more
    // would read 78, and one fewer would leave set without its number.
    ASSERT_EQ(longLine.find('7'), 98u);
    StandardInput input(longLine + "\ngo\nnothing\n");

    auto parse = [&] {
        testing::internal::CaptureStdout();
        console.ParseCommand();
        std::string out = testing::internal::GetCapturedStdout();
        hub.Send(true);
        std::vector<std::string> seen;
        seen.swap(recorder.seen);
        return std::make_pair(out, seen);
    };
    using Seen = std::vector<std::string>;
    EXPECT_EQ(parse(), std::make_pair(std::string("\n:"),
                                      Seen{"1.0 name=STR :set cdid=UINT:8 parm=DMAP:{0=UINT:7}"}));
    EXPECT_EQ(parse(), std::make_pair(std::string("\n:"), Seen{"1.0 name=STR :go cdid=UINT:7"}))
        << "the rest of the long line is not read as a line of its own";
    EXPECT_EQ(parse(), std::make_pair(std::string("\n:Command not found\n"), Seen{}));
    // End of input: an empty text, so nothing but the prompt, and nothing stored.
    EXPECT_EQ(parse(), std::make_pair(std::string("\n:"), Seen{}));
    EXPECT_EQ(parse(), std::make_pair(std::string("\n:"), Seen{}));
}

} // namespace
