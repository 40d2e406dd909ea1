//===- tests/platform/ErrorTest.cpp - Error records --------------------------===//
#include <gtest/gtest.h>

#include "kiv/platform/GError.h"

namespace {

// Lets a test reset the state the way a wrapper does.
struct Resettable : GError {
    // Only the inherited state is written here, so the text and the code stay as the last setter
    // left them.
    void Clear() { state = eErrorNone; }
};

TEST(GError, NewIsClean) {
    GError e;
    EXPECT_FALSE(e.IsFatal());
    EXPECT_FALSE(e.IsWarning());
    EXPECT_EQ(e.GetCode(), 0u);
    EXPECT_EQ(e.GetString().Size(), 0u);
}

// The setters without arguments change the severity alone: text "x" and code 5 survive both
// switches. Only the form with a text and a code replaces them, as "w" and 9 show.
TEST(GError, SettersSwitchSeverityAndKeepText) {
    GError e;
    e.SetFatal(GString("x"), 5);
    EXPECT_TRUE(e.IsFatal());
    EXPECT_FALSE(e.IsWarning());
    EXPECT_EQ(e.GetCode(), 5u);
    EXPECT_STREQ(e.GetString().c_str(), "x");
    e.SetWarning();
    EXPECT_TRUE(e.IsWarning());
    EXPECT_FALSE(e.IsFatal());
    EXPECT_STREQ(e.GetString().c_str(), "x");
    EXPECT_EQ(e.GetCode(), 5u);
    e.SetFatal();
    EXPECT_TRUE(e.IsFatal());
    EXPECT_STREQ(e.GetString().c_str(), "x");
    e.SetWarning(GString("w"), 9);
    EXPECT_STREQ(e.GetString().c_str(), "w");
    EXPECT_EQ(e.GetCode(), 9u);
}

TEST(GError, PropagateStacksLinesOutermostFirst) {
    GError cause;
    cause.SetFatal(GString("T"), 7);
    GError mid;
    // The receiver takes the cause's severity and code, and its text becomes "[A::B]", a line feed
    // and the cause's text. A second Propagate puts its own line in front of that one.
    mid.Propagate(GString("A"), GString("B"), cause);
    EXPECT_TRUE(mid.IsFatal());
    EXPECT_EQ(mid.GetCode(), 7u);
    EXPECT_STREQ(mid.GetString().c_str(), "[A::B]\nT");
    GError top;
    // This text and code must vanish, since Propagate replaces the receiver's record instead of
    // adding to it.
    top.SetWarning(GString("discarded"), 1);
    top.Propagate(GString("C"), GString("D"), mid);
    EXPECT_STREQ(top.GetString().c_str(), "[C::D]\n[A::B]\nT");
    EXPECT_TRUE(top.IsFatal());
}

TEST(GError, PropagateCopiesStateEvenWhenClean) {
    GError clean;
    GError target;
    target.SetFatal(GString("bad"), 3);
    target.Propagate(GString("S"), GString("O"), clean);
    EXPECT_FALSE(target.IsFatal());
    EXPECT_FALSE(target.IsWarning());
    EXPECT_EQ(target.GetCode(), 0u);
    // Propagating into itself goes through a copy.
    GError copy(target);
    // The source text was empty, so the first call left just "[S::O]" and its line feed. That line
    // feed is why the expected text ends in one.
    target.Propagate(GString("S2"), GString("O2"), copy);
    EXPECT_STREQ(target.GetString().c_str(), "[S2::O2]\n[S::O]\n");
}

TEST(GError, CopiesAreIndependentAndStateCanBeReset) {
    GError e;
    e.SetFatal(GString("first"), 2);
    GError copy(e);
    // GetString hands out the live text, so this append changes e itself and would show in the
    // copy if the two shared storage.
    e.GetString() << " changed";
    EXPECT_STREQ(copy.GetString().c_str(), "first");
    EXPECT_TRUE(copy.IsFatal());
    Resettable r;
    r.SetFatal();
    r.Clear();
    EXPECT_FALSE(r.IsFatal());
}

} // namespace
