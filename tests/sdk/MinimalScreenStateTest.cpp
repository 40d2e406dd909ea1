//===- tests/sdk/MinimalScreenStateTest.cpp - The example screen's count across a reload ---===//
// The image built from examples/minimal-screen, loaded through the core twice, as a reload
// loads the old build and the new one: the frame count goes on in the new screen.
//===----------------------------------------------------------------------===//
#include "tests/support/AddonFixture.h"

#include <kiv/kiv.h>

namespace {

// Runs a screen component as a host does around a reload: load, attach, choose a mode, start it,
// draw, save, stop and release, then the same with a second screen that is given the saved map.
// The helpers return counted references, and each test gives them back so that the last Release
// answers 0. The order matters on the receiving side, where RestoreState comes before InitMode.
class MinimalState : public AddonFixture {
protected:
    void SetUp() override {
        AddonFixture::SetUp();
        Register(KIV_MINIMAL_SCREEN_IMAGE);
    }

    // A screen attached and running mode 1, with frames drawn.
    gciScreen *Running(int frames) {
        // The caller owns this reference and has to release it.
        gciScreen *s = Load<gciScreen>(CLSID_GScreen, IID_IGScreen);
        if (!s)
            return nullptr;
        s->Attach(nullptr, &sink, GId_InputReceiverScreen);
        // Chooses the second mode of the list without starting it; the tests call InitMode
        // themselves.
        s->SetMode((*s->GetModes())[1]);
        for (int i = 0; i < frames; ++i)
            s->DrawFrame();
        return s;
    }
    static gciReloadState *StateOf(gciScreen *s) {
        // The answer is an untyped pointer to a GInterface, so it is cast to that first and only
        // then to the derived interface. The caller releases it.
        void *out = nullptr;
        return s->QueryInterface(IID_IGReloadState, &out)
                   ? static_cast<gciReloadState *>(static_cast<GInterface *>(out))
                   : nullptr;
    }
    // What the screen would carry: its count, or -1 when it carries nothing.
    static int32_t Carried(gciScreen *s) {
        gciReloadState *r = StateOf(s);
        GDataMap state;
        int32_t n = -1;
        // The starting -1 survives a missing interface, a refused save and a map without the
        // field.
        if (r && r->SaveState(&state))
            GStateGet(state, "FRMS", n);
        if (r)
            r->Release();
        return n;
    }

    // Attach gets its address; as a fixture member it outlives the test body that uses the screen.
    GError sink;
};

TEST_F(MinimalState, TheCountGoesOnInTheNewBuild) {
    gciScreen *before = Running(0);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(Carried(before), -1) << "no mode runs: nothing to carry";
    ASSERT_TRUE(before->InitMode());
    for (int i = 0; i < 5; ++i)
        before->DrawFrame();
    gciReloadState *saver = StateOf(before);
    ASSERT_NE(saver, nullptr);
    GDataMap state;
    ASSERT_TRUE(saver->SaveState(&state));
    // The saver holds a reference to the same screen, so it must go before the screen's own
    // Release can answer 0.
    saver->Release();
    EXPECT_TRUE(before->ResetMode());
    EXPECT_EQ(before->Release(), 0u);

    gciScreen *fresh = Running(0);
    ASSERT_NE(fresh, nullptr);
    gciReloadState *taker = StateOf(fresh);
    ASSERT_NE(taker, nullptr);
    EXPECT_TRUE(taker->RestoreState(&state));
    taker->Release();
    ASSERT_TRUE(fresh->InitMode());
    for (int i = 0; i < 3; ++i)
        fresh->DrawFrame();
    EXPECT_EQ(Carried(fresh), 8) << "five frames in the old build, three in the new";
    EXPECT_TRUE(fresh->ResetMode());
    ASSERT_TRUE(fresh->InitMode());
    EXPECT_EQ(Carried(fresh), 0) << "a later mode starts its own count";
    EXPECT_TRUE(fresh->ResetMode());
    EXPECT_EQ(fresh->Release(), 0u);
}

TEST_F(MinimalState, AnOddCountIsRefusedAndTheScreenStartsFresh) {
    // No field at all, a number below zero, and a double where an integer is expected.
    GDataMap none, negative, other;
    GStatePut(negative, "FRMS", int32_t(-4));
    GStatePut(other, "FRMS", 5.0);
    for (GDataMap *m : {&none, &negative, &other}) {
        gciScreen *s = Running(0);
        ASSERT_NE(s, nullptr);
        gciReloadState *r = StateOf(s);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->RestoreState(m));
        EXPECT_FALSE(r->RestoreState(nullptr));
        r->Release();
        ASSERT_TRUE(s->InitMode());
        s->DrawFrame();
        // Exactly one frame was drawn, so a refused value would show up here as another count.
        EXPECT_EQ(Carried(s), 1);
        EXPECT_TRUE(s->ResetMode());
        EXPECT_EQ(s->Release(), 0u);
    }
}

} // namespace
