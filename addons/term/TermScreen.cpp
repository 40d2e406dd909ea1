//===- addons/term/TermScreen.cpp - The screen component of a text terminal ---===//
#include "TermScreen.h"

#include <kiv/platform/Printable.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "TermGuard.h"
#include "TermModes.h"

namespace {

constexpr auto kPeriod = std::chrono::nanoseconds(1000000000 / TermScreen::kFramesPerSecond);
constexpr int kDefaultCols = 80, kDefaultRows = 24; // when the terminal does not say
// The most a carried state may say: a run of about thirty years, a title of a line.
constexpr double kLongestRun = 1e9;
constexpr unsigned long kLongestName = 255;

// Around every frame: drawn at once where the terminal can, and the cursor and pen of the
// host's output put back afterwards.
const char kFrameOpen[] = "\x1b[?2026h\0337";
const char kFrameClose[] = "\x1b[0m\0338\x1b[?2026l";

} // namespace

TermScreen::TermScreen(GBaseInterface *base) : gciScreen(nullptr, base), GReloadStateBase(base) {}

TermScreen::~TermScreen() {
    std::lock_guard<std::mutex> hold(lock);
    sink = nullptr; // nobody reads it after the last release
    if (running)
        Leave();
}

bool TermScreen::Fail(const std::string &why) {
    if (sink)
        sink->SetWarning(GString(why.c_str()), 1);
    return false;
}

bool TermScreen::Send(const std::string &bytes) {
    std::string why;
    if (output.WriteAll(bytes, why))
        return true;
    failed = true;
    failure = "The terminal screen could not write to its terminal: " + why + ".";
    // Nothing more will be drawn; the placement is undone as far as the terminal still takes
    // bytes.
    if (running) {
        std::string back;
        TermLayout::Leave(geometry, whole, back);
        output.WriteAll(back, why);
        running = false;
    }
    TermGuard::Instance().ScreenDown();
    return Fail(failure);
}

// The screen stores nothing (the driver reports its failures); the hub's wake-ups end its
// frame sleep.
bool TermScreen::Attach(GTransmitter *transmitter, GError *error, GId) {
    hub.store(transmitter);
    std::lock_guard<std::mutex> hold(lock);
    sink = error;
    if (!attached) {
        attached = true;
        output.Open();
        int cols = kDefaultCols, rows = kDefaultRows;
        output.Size(cols, rows);
        TermModes::Build(cols, rows, TermModes::DirectColour(std::getenv("COLORTERM")), modes);
    }
    return true;
}

bool TermScreen::SetMode(ScreenMode mode) {
    std::lock_guard<std::mutex> hold(lock);
    requested = mode;
    haveRequest = true;
    return true;
}

bool TermScreen::Place() {
    int cols = kDefaultCols, rows = kDefaultRows;
    output.Size(cols, rows);
    if (!TermLayout::Fit(cols, rows, requested.width, requested.height / 2, whole, geometry))
        return false;
    palette = Palette(requested.colorDepth);
    raster.Resize(geometry.cols, 2 * geometry.rows);
    encoder.Place(geometry.cols, geometry.rows, geometry.pictureRow, geometry.pictureCol);
    rateShown = false;
    return true;
}

bool TermScreen::Start() {
    if (!Place()) {
        int cols = 0, rows = 0;
        output.Size(cols, rows);
        return Fail("The terminal (" + std::to_string(cols) + "x" + std::to_string(rows) +
                    ") has no room for a picture.");
    }
    std::string bytes;
    TermLayout::Enter(geometry, whole, anchored, bytes);
    TermGuard::Instance().ScreenUp(output.Fd());
    running = true;
    if (!Send(bytes))
        return false;
    deadline = rateSince = Clock::now();
    if (!hinted) {
        hinted = true;
        hintUntil = deadline + std::chrono::seconds(kHintSeconds);
    }
    framesSince = 0;
    bytesSince = 0;
    return true;
}

bool TermScreen::Leave() {
    std::string bytes;
    TermLayout::Leave(geometry, whole, bytes);
    running = false;
    bool sent = Send(bytes);
    anchored = anchored || !whole;
    TermGuard::Instance().ScreenDown();
    return sent;
}

bool TermScreen::InitMode() {
    std::lock_guard<std::mutex> hold(lock);
    if (failed)
        return Fail(failure);
    if (!output.IsOpen())
        return Fail("The terminal screen has nothing to draw on: standard output is not a "
                    "terminal and the process has none.");
    if (!haveRequest)
        return Fail("No screen mode was set before it was to start.");
    if (requested.width < 1 || requested.height < 2)
        return Fail("The screen mode has no size.");
    if (running && !Leave()) // a new mode without ending the one before
        return false;
    return Start();
}

bool TermScreen::ResetMode() {
    std::lock_guard<std::mutex> hold(lock);
    if (!running)
        return !failed || Fail(failure);
    return Leave();
}

bool TermScreen::SetModeOption(bool on) {
    std::lock_guard<std::mutex> hold(lock);
    if (on == whole)
        return true;
    if (!running) {
        whole = on;
        return true;
    }
    if (!Leave())
        return false;
    whole = on;
    return Start();
}

bool TermScreen::EnableOption(bool on) {
    showRate.store(on);
    return true;
}

bool TermScreen::SetName(GString text) {
    std::lock_guard<std::mutex> hold(lock);
    name = Printable(text.c_str(), PrintStyle::kLine); // it goes to the terminal
    return true;
}

bool TermScreen::SaveState(GDataMap *state) {
    if (!state)
        return false;
    std::lock_guard<std::mutex> hold(lock);
    GDataMap &s = *state;
    double now = std::chrono::duration<double>(Clock::now() - start).count();
    return GStatePut(s, "KIND", kStateKind) && GStatePut(s, "TIME", now) &&
           GStatePut(s, "RATE", showRate.load()) && GStatePut(s, "WHOL", whole) &&
           GStatePut(s, "ANCH", anchored) && GStatePut(s, "HINT", hinted) &&
           GStatePut(s, "NAME", name.c_str()) && GStatePutModes(s, "MODS", *shown.load());
}

// The map was written by another build: each field is taken only in the form and range
// this one writes, and one that is not keeps what a fresh screen has.
bool TermScreen::RestoreState(GDataMap *state) {
    if (!GStateIs(state, "KIND", kStateKind))
        return false;
    GDataMap &s = *state;
    std::lock_guard<std::mutex> hold(lock);
    double was = 0;
    if (GStateGet(s, "TIME", was, 0, kLongestRun))
        start = Clock::now() -
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(was));
    bool rate = false, on = false;
    if (GStateGet(s, "RATE", rate))
        showRate.store(rate);
    if (!running && GStateGet(s, "WHOL", on))
        whole = on; // a running mode changes its layout through SetModeOption only
    if (GStateGet(s, "ANCH", on))
        anchored = on;
    if (GStateGet(s, "HINT", on))
        hinted = on;
    GString title;
    if (GStateGet(s, "NAME", title, kLongestName))
        name = Printable(title.c_str(), PrintStyle::kLine);
    // Shown once, and then never changed: the input receiver may be reading the list.
    if (shown.load() == &modes && carried.Count() == 0) {
        GStateModeLimits limits;
        limits.most = 16;
        limits.nameBytes = kLongestName;
        limits.largest = 2 * TermModes::kLargestRows > TermModes::kLargestCols
                             ? 2 * TermModes::kLargestRows
                             : TermModes::kLargestCols;
        bool sound = GStateGetModes(s, "MODS", carried, limits);
        for (unsigned long i = 0; sound && i < carried.Count(); ++i) {
            const ScreenMode &m = carried[i];
            sound = (m.colorDepth == 24 || m.colorDepth == 8) && m.modeFlag == m.colorDepth &&
                    m.width <= TermModes::kLargestCols && m.height >= 2 &&
                    m.height <= 2 * TermModes::kLargestRows;
        }
        if (sound)
            shown.store(&carried);
        else
            carried.Clear();
    }
    return true;
}

bool TermScreen::BeginFrame() {
    std::lock_guard<std::mutex> hold(lock);
    if (!running)
        return false;
    if (TermGuard::Instance().TakeResumed()) {
        // Back from a stop, during which the shell had the terminal: set up again, all of it.
        std::string bytes;
        TermLayout::Enter(geometry, whole, true, bytes);
        encoder.Forget();
        rateShown = false;
        Send(bytes);
    }
    int cols = 0, rows = 0;
    if (output.Size(cols, rows) && (cols != geometry.termCols || rows != geometry.termRows)) {
        // A new size leaves the old placement meaningless: set up afresh, send whole.
        if (Place()) {
            std::string bytes;
            TermLayout::Refit(geometry, bytes);
            Send(bytes);
        }
    }
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return true;
}

bool TermScreen::Clear() {
    std::lock_guard<std::mutex> hold(lock);
    if (failed)
        return Fail(failure);
    if (running)
        scene.Clear(raster);
    return true;
}

bool TermScreen::DrawFrame() {
    std::lock_guard<std::mutex> hold(lock);
    if (running)
        scene.Draw(raster, seconds);
    return true;
}

std::string TermScreen::RateLine() const {
    char text[160];
    std::snprintf(text, sizeof text, "%s  %dx%d cells  %s  %.1f fps  %.1f KiB/frame", name.c_str(),
                  geometry.cols, geometry.rows, palette.Depth() == 24 ? "24-bit" : "256 colours",
                  fps, bytesPerFrame / 1024.0);
    return text;
}

bool TermScreen::SwapBuffers() {
    Clock::time_point wake;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (failed)
            return Fail(failure);
        if (!running)
            return true;
        cells.FromRaster(raster, palette);
        frame.assign(kFrameOpen);
        const size_t empty = frame.size();
        encoder.Encode(cells.Cells(), palette, frame);
        const bool rate = showRate.load();
        if (rate || Clock::now() < hintUntil) {
            std::string line = rate ? RateLine() : std::string(kHint);
            if (!rateShown || line != lastRate) {
                TermLayout::StatusLine(geometry, line, frame);
                lastRate = line;
                rateShown = true;
            }
        } else if (rateShown) {
            TermLayout::StatusLine(geometry, "", frame);
            rateShown = false;
        }
        size_t written = 0;
        if (frame.size() > empty) { // nothing changed: nothing is written
            frame += kFrameClose;
            if (!Send(frame))
                return false;
            written = frame.size();
        }

        Clock::time_point now = Clock::now();
        ++framesSince;
        bytesSince += written;
        double span = std::chrono::duration<double>(now - rateSince).count();
        if (span >= 1.0) {
            fps = framesSince / span;
            bytesPerFrame = double(bytesSince) / framesSince;
            framesSince = 0;
            bytesSince = 0;
            rateSince = now;
        }
        // A steady rate: each frame has its slot; a late one does not make the next ones hurry.
        deadline += kPeriod;
        if (deadline < now - kPeriod)
            deadline = now;
        wake = deadline;
    }
    // News for the driver ends the sleep (a key stored, a request raised): the turn that acts
    // on it comes at once. Without a hub the frame sleeps its whole slot.
    GTransmitter *to = hub.load();
    if (to)
        wakesSeen = to->WaitForWake(wakesSeen, wake);
    else
        std::this_thread::sleep_until(wake);
    return true;
}
