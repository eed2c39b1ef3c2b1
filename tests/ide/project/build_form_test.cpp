// The build window's logic: phase texts, counts, the result line, the progress bars, STOP and
// Close, and the blinking error display.
#include "ide/project/build_form.h"

#include "ide/project/tool_messages.h"
#include "toolkit/tool_entry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

using namespace project;

namespace {

// The counters let a test tell one call from several, so it can check that the window is shown or
// sounds a beep exactly once. They are plain ints, so this host is for tests that stay on one
// thread.
struct FakeHost : BuildFormHost {
    int shown = 0, activated = 0, fronted = 0, beeps = 0, closed = 0, changes = 0;
    bool active = false;
    bool closeCommandWaiting = false;
    void Show() override { ++shown; }
    bool IsActive() override { return active; }
    // Setting active makes later IsActive calls return true, which is how the second StartModel in
    // the model line test finds the window active and leaves activated at 1.
    void Activate() override {
        ++activated;
        active = true;
    }
    void BringToFront() override { ++fronted; }
    void PlayExclamation() override { ++beeps; }
    // Hands out the waiting close once: exchange returns the old value and stores false, so a
    // second call reports nothing.
    bool ProcessMessages() override { return std::exchange(closeCommandWaiting, false); }
    void Close() override { ++closed; }
    void Changed() override { ++changes; }
    // Paths over 12 characters keep their first 4 and last 5 around three dots, which makes
    // exactly 12: "/home/user/project/source.c" becomes "/hom...rce.c".
    std::string FitPath(const std::string& path) override {
        return path.size() > 12 ? path.substr(0, 4) + "..." + path.substr(path.size() - 5) : path;
    }
};

// Feeds the shared message sink directly, as a tool would. The second and fourth arguments change
// with i, so no two messages of one run are identical.
void report(int severity, int times) {
    for (int i = 0; i < times; ++i)
        ToolMessageSink::Callback(severity, 100 + i, "a.c", i + 1, "message", ToolCompiler);
}

class BuildFormTest : public ::testing::Test {
protected:
    // The sink is static and outlives a single test, so messages and counts are emptied before and
    // after each one; otherwise totals such as "2" warnings would depend on which tests ran
    // earlier.
    void SetUp() override {
        ToolMessageSink::SetHost(nullptr);
        ToolMessageSink::Clear();
        ToolMessageSink::ResetCounts();
    }
    void TearDown() override {
        ToolMessageSink::Clear();
        ToolMessageSink::ResetCounts();
    }
    FakeHost host;
};

TEST_F(BuildFormTest, PhaseTextsAndARepeatedPhaseChangesNothing) {
    struct Case {
        int index, number;
        const char* text;
    } cases[] = {{1, 0, "Assembling:"},       {2, 0, "Compiling:"}, {3, 1, "Linking - Pass 1:"},
                 {3, 2, "Linking - Pass 2:"}, {4, 0, "Librarian"},  {0, 0, ""}};
    BuildFormModel form(&host);
    for (const Case& c : cases) {
        form.SetPhase(c.index, c.number);
        EXPECT_EQ(form.State().build, c.text) << c.index << "/" << c.number;
        EXPECT_EQ(form.PhaseIndex(), c.index);
    }
    // The loop ended on phase 0, so this call is a real change. Only the identical call after it
    // is the repeat that must not notify the host.
    form.SetPhase(3, 2);
    const int changes = host.changes;
    form.SetPhase(3, 2);
    EXPECT_EQ(host.changes, changes);
    EXPECT_EQ(form.State().build, "Linking - Pass 2:");
    // The first phase showed the window; later ones did not show it again.
    EXPECT_EQ(host.shown, 1);
}

TEST_F(BuildFormTest, CountsShowHeadingsOnlyWithMessages) {
    BuildFormModel form(&host);
    form.ShowCounts();
    BuildFormState s = form.State();
    EXPECT_EQ(s.label_1, "No errors or warnings!");
    EXPECT_FALSE(s.countsVisible);
    EXPECT_FALSE(s.label_2Visible);

    report(SeverityWarning, 2);
    UpdateCounts();  // the message window's call reaches the program's build window
    s = form.State();
    EXPECT_EQ(s.label_1, "Errors:");
    EXPECT_TRUE(s.countsVisible);
    EXPECT_TRUE(s.label_2Visible);
    // One message of either kind brings up both numbers, so two warnings alone still show a "0"
    // for errors.
    EXPECT_EQ(s.errors, "0");
    EXPECT_EQ(s.warnings, "2");

    // Warnings alone: no blinking and no sound when the build ends.
    form.Finish();
    EXPECT_FALSE(form.State().timerRunning);
    EXPECT_EQ(host.beeps, 0);
}

TEST_F(BuildFormTest, ErrorsBlinkAfterTheBuildUntilReset) {
    BuildFormModel form(&host);
    form.StartModel("Debug");
    report(SeverityError, 1);
    report(SeverityFatal, 1);
    form.Finish();
    BuildFormState s = form.State();
    EXPECT_TRUE(s.timerRunning);
    EXPECT_EQ(s.button, "Close");
    EXPECT_EQ(host.beeps, 1);
    EXPECT_EQ(host.fronted, 1);
    // No step was ever made here, so it is Finish that fills the bar.
    EXPECT_EQ(s.progress.position, s.progress.maximum);

    // Successive ticks flip the alert colour, starting with on: true, false, true, false.
    bool colours[4];
    for (bool& colour : colours) {
        form.OnTimer();
        colour = form.State().errorsAlert;
    }
    EXPECT_TRUE(colours[0]);
    EXPECT_FALSE(colours[1]);
    EXPECT_TRUE(colours[2]);
    EXPECT_FALSE(colours[3]);

    // This fifth tick turns the alert on again, so that Reset has a lit display to clear; after
    // the fourth it was already off.
    form.OnTimer();
    form.Reset();
    s = form.State();
    EXPECT_FALSE(s.timerRunning);
    EXPECT_FALSE(s.errorsAlert);
    form.OnTimer();  // a tick that was already queued changes nothing now
    EXPECT_FALSE(form.State().errorsAlert);
}

TEST_F(BuildFormTest, StopDuringTheBuildAndCloseAfterIt) {
    BuildFormModel form(&host);
    int handlerCalls = 0;
    form.StartModel("Release");
    form.SetStopHandler([&] { ++handlerCalls; });
    EXPECT_FALSE(form.CheckStop());

    // One button has two roles. Before Finish it requests a stop and calls the handler; after
    // Finish it closes the window through the host.
    form.OnButton();  // STOP
    EXPECT_TRUE(form.CheckStop());
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(host.closed, 0);
    // A close request during the build is refused and asks the build to stop.
    form.Reset();
    // Reset has cleared the earlier STOP, so the request seen after the close attempt can come
    // only from that attempt.
    EXPECT_FALSE(form.CheckStop());
    // True means the close is refused. Once Finish has run, the same call returns false and the
    // window may go.
    EXPECT_TRUE(form.OnCloseRequest());
    EXPECT_TRUE(form.CheckStop());

    form.EndModel(true, false);
    BuildFormState s = form.State();
    EXPECT_EQ(s.build, "ABORTED BY USER!");
    EXPECT_TRUE(s.buildAlert);
    form.Finish();
    EXPECT_FALSE(form.CheckStop());  // Finish clears the request
    EXPECT_FALSE(form.OnCloseRequest());
    form.OnButton();  // "Close"
    EXPECT_EQ(host.closed, 1);
    // The total also covers the refused close above, which set the stop request without a second
    // handler call.
    EXPECT_EQ(handlerCalls, 1);  // Finish dropped the handler
}

TEST_F(BuildFormTest, ASystemCloseWhileWaitingStopsTheBuild) {
    BuildFormModel form(&host);
    // After Reset, even with no StartModel, the form counts as building, so a close request is
    // refused.
    form.Reset();
    host.closeCommandWaiting = true;
    EXPECT_TRUE(form.CheckStop());
    // The close came back to the window as a close request, which the build refuses.
    EXPECT_TRUE(form.OnCloseRequest());
    // The host's flag was used up by the first CheckStop, so this true comes from the request the
    // form remembers.
    EXPECT_TRUE(form.CheckStop());
}

TEST_F(BuildFormTest, ModelLineProgressBarsAndResult) {
    BuildFormModel form(&host);
    // A total of 1 leaves the model bar hidden; the total of 3 set further down makes it visible.
    form.SetModelProgress(1, 0);
    EXPECT_FALSE(form.State().modelProgress.visible);

    form.StartModel("Debug");
    EXPECT_EQ(host.shown, 1);
    EXPECT_EQ(host.activated, 1);
    form.SetModelProgress(3, 1);
    form.SetProgressRange(4);
    form.StepProgress();
    form.SetCurrentFile("/home/user/project/source.c", true);
    BuildFormState s = form.State();
    EXPECT_TRUE(s.modelVisible);
    EXPECT_EQ(s.model, "Debug");
    EXPECT_TRUE(s.modelProgress.visible);
    EXPECT_EQ(s.modelProgress.maximum, 3);
    EXPECT_EQ(s.modelProgress.position, 1);
    EXPECT_EQ(s.progress.position, 1);
    EXPECT_EQ(s.buildWhat, "/hom...rce.c");
    EXPECT_TRUE(s.buildVisible);

    form.SetCurrentFile("x", false);
    EXPECT_FALSE(form.State().buildVisible);
    // One step was made before, so ten more would reach 11; the position must stop at the range of
    // 4.
    for (int i = 0; i < 10; ++i) form.StepProgress();
    EXPECT_EQ(form.State().progress.position, 4);  // never past the maximum

    form.EndModel(false, false);
    s = form.State();
    EXPECT_EQ(s.build, "Done!");
    EXPECT_FALSE(s.buildAlert);
    // EndModel counts the model as completed and moves its bar from 1 to 2 of 3.
    EXPECT_EQ(s.modelProgress.position, 2);
    EXPECT_TRUE(form.Finished());

    // The next model starts afresh; the window is not shown a second time.
    form.StartModel("Release");
    s = form.State();
    EXPECT_FALSE(form.Finished());
    EXPECT_EQ(s.progress.position, 0);
    EXPECT_EQ(s.model, "Release");
    EXPECT_EQ(host.shown, 1);
    EXPECT_EQ(host.activated, 1);  // already active

    form.AllDone(false);
    s = form.State();
    EXPECT_EQ(s.button, "Close");
    EXPECT_EQ(s.build, "Done!");
    EXPECT_EQ(s.progress.position, s.progress.maximum);
}

TEST_F(BuildFormTest, TheProgramKnowsItsBuildWindowWhileItExists) {
    EXPECT_EQ(BuildFormModel::Current(), nullptr);
    {
        // Construction registers the form as the current one and destruction clears it, so the
        // inner block sets how long UpdateCounts has a form to reach.
        BuildFormModel form;  // no host: state only
        EXPECT_EQ(BuildFormModel::Current(), &form);
        report(SeverityError, 1);
        UpdateCounts();
        EXPECT_EQ(form.State().errors, "1");
        form.SetCurrentFile("/a/very/long/path/to/a/file.c", true);
        // Shortening is the host's job through FitPath, so without a host the full path is kept.
        EXPECT_EQ(form.State().buildWhat, "/a/very/long/path/to/a/file.c");
    }
    EXPECT_EQ(BuildFormModel::Current(), nullptr);
    UpdateCounts();  // nothing to update, nothing breaks
}

TEST_F(BuildFormTest, AWorkerSeesStopPressedOnAnotherThread) {
    // Built without a host, so the worker's calls never touch the fixture's unsynchronised
    // counters.
    BuildFormModel form;
    form.StartModel("");
    form.SetProgressRange(1000000);
    std::atomic<bool> started{false};
    // Needs no atomic: the worker alone changes it, and the main thread reads it only after join.
    int items = 0;
    std::thread worker([&] {
        for (;;) {
            form.SetCurrentFile("item.c", true);
            form.StepProgress();
            ++items;
            // Set after a full round of updates, so the main thread presses the button while the
            // worker is already looping and not before it starts.
            started = true;
            // The loop's only exit. If the press were lost between threads, join below would wait
            // forever.
            if (form.CheckStop()) break;
        }
    });
    while (!started) std::this_thread::yield();
    form.OnButton();
    worker.join();
    EXPECT_GE(items, 1);
    EXPECT_TRUE(form.StopRequested());
}

}  // namespace
