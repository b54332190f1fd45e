// Reading another program's clipboard text on a real X server.
#include "ProcessMaps.h"
#include "TargetWindow.h"
#include "platform/linux/x11/X11ClipboardText.h"
#include "platform/linux/x11/X11Pasteboard.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>

#include <X11/Xlib.h>

using namespace quorvane;

namespace {

// A client of its own that takes the clipboard, then refuses every type it is asked for,
// or never answers at all.
class RawOwner {
public:
    explicit RawOwner(bool answers)
        : display_(XOpenDisplay(nullptr)) {
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_,
                           CurrentTime);
        XSync(display_, False);
        if (answers)
            thread_ = std::thread([this] { refuseRequests(); });
    }
    ~RawOwner() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        XCloseDisplay(display_);
    }

private:
    void refuseRequests() {
        while (!stop_) {
            pollfd socket{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&socket, 1, 20);
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type != SelectionRequest)
                    continue;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = event.xselectionrequest.requestor;
                reply.xselection.selection = event.xselectionrequest.selection;
                reply.xselection.target = event.xselectionrequest.target;
                reply.xselection.property = None;
                reply.xselection.time = event.xselectionrequest.time;
                XSendEvent(display_, reply.xselection.requestor, False, 0, &reply);
                XFlush(display_);
            }
        }
    }

    Display* display_;
    Window window_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class X11Clipboard : public testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X11 display (run under scripts/test-env)";
    }
};

// Text of any size and script held by a Qt program comes back whole, large text in the
// pieces the owner sends it in, and our Qt never loads its image plugins for it.
TEST_F(X11Clipboard, ReadsAnotherProgramsTextWhole) {
    test::TargetWindow target;
    ASSERT_TRUE(target.start());
    X11Pasteboard pasteboard;
    const QString large = QString(QStringLiteral("0123456789 ")).repeated(60000); // 660 kB
    for (const QString& text :
         {QStringLiteral("earlier text"), QStringLiteral("naïve café — ✓ 日本語"), large}) {
        SCOPED_TRACE(text.left(40).toStdString());
        ASSERT_EQ(target.ask("set-clipboard " + text, "clipboard-set"), "clipboard-set");
        EXPECT_EQ(X11ClipboardText::read(), text);
        EXPECT_EQ(pasteboard.string(), text);
    }
    EXPECT_FALSE(test::mappedInThisProcess("/imageformats/"));

    // Our own text is read back through Qt.
    ASSERT_TRUE(pasteboard.setString(QStringLiteral("ours")));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("ours"));
    EXPECT_EQ(target.ask("clipboard?", "clipboard "), "clipboard ours");
}

// No text is there to read: nobody owns the clipboard, the owner has no text, or it never
// answers (then the read gives up in time instead of freezing the program).
TEST_F(X11Clipboard, NoOwnerNoTextOrASilentOwnerReadAsNone) {
    {
        Display* display = XOpenDisplay(nullptr);
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), None, CurrentTime);
        XCloseDisplay(display);
        EXPECT_EQ(X11ClipboardText::read(), std::nullopt);
    }
    {
        RawOwner refusing(true);
        EXPECT_EQ(X11ClipboardText::read(), std::nullopt);
    }
    {
        RawOwner silent(false);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(X11ClipboardText::read(300), std::nullopt);
        EXPECT_GE(clock.elapsed(), 300);
        EXPECT_LT(clock.elapsed(), 2000);
    }
}

} // namespace
