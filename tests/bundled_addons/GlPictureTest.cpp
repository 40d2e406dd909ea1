//===- tests/bundled_addons/GlPictureTest.cpp - The window's multisampled picture ---===//
// On an Xvfb of the test's own, with Mesa's software GL: a white triangle with a slanted edge
// drawn into the picture and averaged onto a plain window shows shades between black and
// white along that edge with samples, and none without; the picture follows the window's size.
//===----------------------------------------------------------------------===//
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

#include "GlPicture.h"
#include "GlShaders.h"
#include "tests/support/MesaInTests.h"
#include "tests/support/XServer.h"

namespace {

const char kVertex[] = R"(#version 330 core
layout(location = 0) in vec2 at;
void main() {
    gl_Position = vec4(at, 0.0, 1.0);
}
)";
const char kWhite[] = R"(#version 330 core
out vec4 pixel;
void main() {
    pixel = vec4(1.0);
}
)";

class Picture : public ::testing::Test {
protected:
    void SetUp() override {
        if (FindProgram("Xvfb").empty())
            GTEST_SKIP() << "Xvfb is not installed (scripts/deps.sh lists it)";
        ASSERT_TRUE(x.Start());
        setenv("DISPLAY", x.Display().c_str(), 1);
#ifdef __SANITIZE_THREAD__
        setenv("LP_NUM_THREADS", "0", 1); // Mesa's threads sync where the detector cannot see
#endif
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0); // the window itself is plain
        window = SDL_CreateWindow("picture", 0, 0, kSide, kSide, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        context = SDL_GL_CreateContext(window);
        ASSERT_NE(context, nullptr) << SDL_GetError();
        std::string why;
        program = GlLink(kVertex, kWhite, why);
        ASSERT_NE(program, 0u) << why;
        const float corners[] = {-1, -1, 1, -1, -1, 0.6f}; // the long edge slants
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    }
    void TearDown() override {
        picture.Destroy();
        if (context) {
            glDeleteBuffers(1, &buffer);
            glDeleteVertexArrays(1, &array);
            glDeleteProgram(program);
            SDL_GL_DeleteContext(context);
        }
        if (window)
            SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        x.Stop();
    }

    // The triangle drawn at side x side, shown; the window's red channel read back.
    std::vector<unsigned char> Draw(int side) {
        picture.Bind(side, side);
        glViewport(0, 0, side, side);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program);
        glBindVertexArray(array);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        picture.Resolve();
        std::vector<unsigned char> rgba(size_t(side) * size_t(side) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<unsigned char> red;
        for (size_t i = 0; i < rgba.size(); i += 4)
            red.push_back(rgba[i]);
        return red;
    }
    static int Between(const std::vector<unsigned char> &red) {
        int n = 0;
        for (unsigned char r : red)
            n += r > 0 && r < 255;
        return n;
    }
    static int White(const std::vector<unsigned char> &red) {
        int n = 0;
        for (unsigned char r : red)
            n += r == 255;
        return n;
    }

    static constexpr int kSide = 128;
    XServer x;
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0, array = 0, buffer = 0;
    GlPicture picture;
};

TEST_F(Picture, TheSamplesAreWhatTheDriverGivesOrNone) {
    struct Case {
        int wanted;
        bool some;
    } cases[] = {{0, false}, {1, false}, {4, true}, {1 << 20, false}};
    for (const Case &c : cases) {
        int n = GlPicture::SamplesFor(c.wanted);
        EXPECT_EQ(n > 0, c.some) << c.wanted;
        if (c.some) {
            EXPECT_GE(n, c.wanted) << "at least what was asked";
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "asking leaves no error behind";
}

TEST_F(Picture, TheSlantedEdgeIsSmoothWithSamplesAndHardWithout) {
    int samples = GlPicture::SamplesFor(4);
    ASSERT_GT(samples, 0) << "Mesa's software GL multisamples";
    std::string why;
    ASSERT_TRUE(picture.Create(samples, why)) << why;
    EXPECT_EQ(picture.Samples(), samples);
    std::vector<unsigned char> smooth = Draw(kSide);
    // About half the window is white; the edge crosses about kSide columns.
    EXPECT_GT(White(smooth), kSide * kSide / 4);
    EXPECT_GT(Between(smooth), kSide / 2) << "shades along the edge";

    ASSERT_TRUE(picture.Create(0, why)) << why;
    EXPECT_EQ(picture.Samples(), 0);
    EXPECT_FALSE(picture.Bind(kSide, kSide)) << "nothing to draw into: onto the window";
    std::vector<unsigned char> hard = Draw(kSide);
    EXPECT_GT(White(hard), kSide * kSide / 4);
    EXPECT_EQ(Between(hard), 0) << "black or white only";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Picture, ItFollowsTheWindowsSize) {
    std::string why;
    ASSERT_TRUE(picture.Create(GlPicture::SamplesFor(4), why)) << why;
    ASSERT_GT(picture.Samples(), 0);
    int quarter = White(Draw(kSide / 2));
    int whole = White(Draw(kSide));
    // Four times the pixels, the same share white: a picture made at the old size would leave
    // three quarters of the window as they were.
    EXPECT_NEAR(double(whole), 4.0 * quarter, 0.05 * whole);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
