// Message box results, the close dialog's stored choice, the about window and the skin window.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/fileutil.h"
#include "profiles/jsonfile.h"
#include "ui/dialogs.h"
#include "ui/inifile.h"
#include "ui/resourcemanager.h"
#include "ui/skinframe.h"
#include "ui/uicontrols.h"

namespace fs = std::filesystem;

namespace {
// Runs `act` on the window of the given class once it is shown (from inside its modal loop).
void whenShown(const QString& className, std::function<void(WindowImplBase*)> act)
{
    // The lambda needs a handle on itself to schedule the next try, and those tries run after
    // whenShown has returned, so the function lives on the heap and is captured by shared pointer.
    auto attempt = std::make_shared<std::function<void()>>();
    *attempt = [className, act, attempt] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<WindowImplBase*>(w);
            // Visible is not enough: `act` usually presses a button that ends the modal loop, so
            // the window counts as ready only once that loop is running.
            if (window && window->objectName() == className && window->isVisible() && window->IsModalRunning()) {
                act(window);
                return;
            }
        }
        // Not there yet, so look again in 5 ms. The tries go on until a window matches, so each
        // call must be followed by opening a window of that class.
        QTimer::singleShot(5, *attempt);
    };
    // The timer fires only inside an event loop. Callers therefore call whenShown first and then
    // make the blocking ShowMessage or ShowModal call, whose own loop runs the attempt.
    QTimer::singleShot(0, *attempt);
}

void click(WindowImplBase* w, const char* name)
{
    auto* b = qobject_cast<QAbstractButton*>(w->FindControl(QString::fromLatin1(name)));
    // A fatal assertion in a helper returns from the helper only: the null button is not pressed,
    // but the calling test carries on.
    ASSERT_NE(b, nullptr) << name;
    b->click();
}
}  // namespace

TEST(MessageBox, ResultsFollowTheButtonPressed)
{
    // With `buttons` 1 the box offers confirm and cancel, with 0 only confirm. Closing the box
    // gives 0 in both forms, the same result as cancel.
    const struct {
        int buttons;
        const char* press;
        int result;
        bool cancelShown;
    } cases[] = {{1, "confirm_btn", 1, true},
                 {1, "cancel_btn", 0, true},
                 {1, "closebtn", 0, true},
                 {0, "confirm_btn", 1, false},
                 {0, "closebtn", 0, false}};
    for (const auto& c : cases) {
        // Starts as the opposite of what is expected, so the check after the call fails if the
        // callback never ran.
        bool cancelShown = !c.cancelShown;
        // Capturing by reference works because ShowMessage blocks until the box is closed, and
        // that happens inside this callback.
        whenShown("MsgWnd", [&](WindowImplBase* w) {
            // Read before the click, which ends the box.
            cancelShown = w->FindControl("cancel_btn")->isVisibleTo(w);
            click(w, c.press);
        });
        EXPECT_EQ(ShowMessage(nullptr, QString(), "message_text_27", 96, true, c.buttons), c.result) << c.press;
        EXPECT_EQ(cancelShown, c.cancelShown) << c.buttons;
    }
}

TEST(MessageBox, TextTipAndDpi)
{
    CMsgWnd box;
    ASSERT_TRUE(box.Create("msgwnd", true));
    // The third text is a literal of exactly 16 characters (7 + 2 + 5 + 2) and expects the tip;
    // the second is a key whose text expects none.
    const struct {
        QString text;
        bool isKey;
        bool tip;
    } cases[] = {{"message_text_301", true, true}, {"message_text_33", true, false}, {"exactly16chars!!", false, true}};
    for (const auto& c : cases) {
        // One box is set up again and again, so each call must also undo the tip state left by the
        // one before: shown, hidden, shown.
        box.Setup(QString(), c.text, 96, c.isKey, 1);
        // The box itself is never shown here; isVisibleTo tells whether the tip would appear if
        // its window did.
        EXPECT_EQ(box.FindControl("MessageTextTip")->isVisibleTo(&box), c.tip) << c.text.toStdString();
    }
    // The title is passed as plain text even though `isKey` is true: the flag makes only the
    // message text a language key.
    box.Setup("My title", "message_text_33", 96, true, 1);
    EXPECT_EQ(uiText(box.FindControl("MessageTitle")), "My title");
    EXPECT_EQ(uiText(box.FindControl("MessageText")), CResourceManager::GetInstance().GetText("message_text_33"));
    box.Setup(QString(), "literal text", 144, false, 0);
    EXPECT_EQ(uiText(box.FindControl("MessageText")), "literal text");
    EXPECT_EQ(box.GetDPI(), 144);
    EXPECT_EQ(box.size(), QSize(660, 354));    // the 440 x 236 design at 1.5
    box.Setup(QString(), "x", 100, false, 0);  // not a supported DPI: back to 96
    EXPECT_EQ(box.GetDPI(), 96);
}

TEST(CloseDialog, ChoicesAreWrittenAtOnceAndOtherMembersKept)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "OtherSetFile.json";
    // "Keep" sits beside CloseWnd and "Top" at the root, so a write that rebuilt either level from
    // scratch would lose one of them.
    writeFileAtomic(file, R"({"OtherSet":{"CloseWnd":{"IsCloseWnd":0,"IsShowCloseWnd":0},"Keep":7},"Top":1})");

    int result = -1;
    {
        CCloseDialog dialog(nullptr, file);
        ASSERT_TRUE(dialog.Create("  ", true));
        // A stored IsCloseWnd of 0 selects the minimise option, and 1 selects the exit option, as
        // the second dialog below shows.
        EXPECT_TRUE(uiIsSelected(dialog.FindControl("Close_min_check")));
        EXPECT_FALSE(uiIsSelected(dialog.FindControl("Close_not_reminding_check")));
        whenShown("CloseDialog", [](WindowImplBase* w) {
            click(w, "Close_exit_check");
            click(w, "cancel_btn");
        });
        result = dialog.ShowModal();
    }
    // Cancelled, yet the choice made in the dialog is already stored.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readCloseOptions(file).isCloseWnd, 1);
    EXPECT_EQ(readCloseOptions(file).isShowCloseWnd, 0);

    {
        // A fresh dialog on the same file must start from the choice that the cancelled one
        // stored.
        CCloseDialog dialog(nullptr, file);
        ASSERT_TRUE(dialog.Create("  ", true));
        EXPECT_TRUE(uiIsSelected(dialog.FindControl("Close_exit_check")));
        whenShown("CloseDialog", [](WindowImplBase* w) {
            click(w, "Close_not_reminding_check");
            click(w, "confirm_btn");
        });
        result = dialog.ShowModal();
    }
    EXPECT_EQ(result, 1);
    // Ticking the "not reminding" box stores 1, so despite the member's name a 1 here goes with
    // the box being ticked.
    EXPECT_EQ(readCloseOptions(file).isShowCloseWnd, 1);
    const Json::Value doc = readJsonFile(file);
    EXPECT_EQ(doc["OtherSet"]["Keep"].asInt(), 7);
    EXPECT_EQ(doc["Top"].asInt(), 1);

    // Missing or broken files read as both 0, and a write creates what is needed.
    EXPECT_EQ(readCloseOptions(file.parent_path() / "none.json").isCloseWnd, 0);
    // The content does not parse at all: reading falls back to 0, and the write below still
    // succeeds by starting a new document.
    writeFileAtomic(file, "not json");
    EXPECT_EQ(readCloseOptions(file).isShowCloseWnd, 0);
    ASSERT_TRUE(writeCloseOption(file, "IsShowCloseWnd", 1));
    EXPECT_EQ(readCloseOptions(file).isShowCloseWnd, 1);
}

TEST(AboutWindow, ShowsTheVersionAfterItsLanguagePrefix)
{
    CAboutWnd about;
    ASSERT_TRUE(about.Create("  ", true));
    const QString prefix = CResourceManager::GetInstance().GetText("software_rev_text");
    EXPECT_EQ(uiText(about.FindControl("software_ver_label")), prefix + CAboutWnd::VersionText());
    // Without this check an empty version would pass the comparison above, since the label would
    // then equal the bare prefix.
    EXPECT_FALSE(CAboutWnd::VersionText().isEmpty());
}

TEST(SkinWindow, ChoicesReachTheReceiversAndTheSkinFile)
{
    struct Receiver : ISkinChangeReceiver {
        // One entry per notification, in order: a colour as hexadecimal with its alpha first
        // (ff0f1116 is opaque 0f1116), an image as its path.
        QStringList seen;
        void OnSkinChanged(bool isColour, quint32 colour, const QString& image) override
        {
            seen << (isColour ? QString::number(colour, 16) : image);
        }
    } receiver;
    addSkinChangeReceiver(&receiver);
    QTemporaryDir dir;
    const fs::path ini = fs::path(dir.path().toStdString()) / "main.ini";
    CSkinFrame frame(nullptr, ini);
    ASSERT_TRUE(frame.Create("skin"));
    // Stands in for the file chooser, so the click on skin_Custom gets a path at once and does not
    // wait for a user.
    frame.chooseFile = [](QWidget*) { return QStringLiteral("/tmp/mine.png"); };

    // This button only turns to the colour tab. Five buttons are clicked in this test, yet the
    // receiver sees four changes.
    static_cast<QAbstractButton*>(frame.FindControl("skin_color"))->click();
    EXPECT_EQ(uiCurrentTab(frame.FindControl("skin_tab")), 1);
    static_cast<QAbstractButton*>(frame.FindControl("skin_image_btn"))->click();
    EXPECT_EQ(readIniValue(ini, "SKINIMAGE", "FLAGS"), std::optional<std::string>("1"));
    EXPECT_EQ(readIniValue(ini, "SKINIMAGE", "IMAGE"), std::optional<std::string>("skinbg/bg_1.svg"));
    static_cast<QAbstractButton*>(frame.FindControl("skin_color_btn"))->click();
    static_cast<QAbstractButton*>(frame.FindControl("skin_Custom"))->click();
    static_cast<QAbstractButton*>(frame.FindControl("skin_reset"))->click();
    // Reset stores flag 0 together with the default background, whereas picking the first image
    // above stored flag 1.
    EXPECT_EQ(readIniValue(ini, "SKINIMAGE", "FLAGS"), std::optional<std::string>("0"));
    EXPECT_EQ(readIniValue(ini, "SKINIMAGE", "IMAGE"), std::optional<std::string>("common/background.png"));
    // The receiver is a local object, so it has to leave the list before the test ends, or a later
    // skin change would call into a dead object.
    removeSkinChangeReceiver(&receiver);
    EXPECT_EQ(receiver.seen, (QStringList{"skinbg/bg_1.svg", "ff0f1116", "/tmp/mine.png", "common/background.png"}));
    // The reset background resolves even though the skin draws it as SVG.
    EXPECT_FALSE(CResourceManager::GetInstance().ResolveImage("common/background.png").isEmpty());
}

TEST(CloseDialog, MistypedOrDamagedFileReadsAsDefaultsAndIsKeptBeforeAWrite)
{
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "OtherSetFile.json";
    struct Case {
        const char* text;
        bool damaged;  // replaced on the write, so kept as "<name>.bad" first
    };
    // A file is damaged when it does not parse or when OtherSet or CloseWnd is not an object, as
    // the write must then replace that part. A wrong leaf value is simply overwritten: 1e300 and
    // 18446744073709551615 (2^64 - 1) do not fit an int, and "1" is a string, so they read as 0
    // without a copy being kept.
    for (const Case c :
         {Case{R"({"OtherSet":"x"})", true}, Case{R"({"OtherSet":{"CloseWnd":7}})", true},
          Case{R"({"OtherSet":{"CloseWnd":{"IsCloseWnd":1e300,"IsShowCloseWnd":"1"}}})", false},
          Case{R"({"OtherSet":{"CloseWnd":{"IsCloseWnd":18446744073709551615}}})", false}, Case{"[[[[[[", true}}) {
        SCOPED_TRACE(c.text);
        // The second case leaves a .bad file behind and the third expects none, so each round
        // starts without one. Removing a file that does not exist is no error.
        fs::remove(fs::path(file.string() + ".bad"));
        writeFileAtomic(file, c.text);
        // Declared outside the macro so that the values can still be checked after the guarded
        // statement.
        CloseOptions options;
        EXPECT_NO_THROW(options = readCloseOptions(file));
        EXPECT_EQ(options.isCloseWnd, 0);
        EXPECT_EQ(options.isShowCloseWnd, 0);
        EXPECT_TRUE(writeCloseOption(file, "IsCloseWnd", 1));
        EXPECT_EQ(readCloseOptions(file).isCloseWnd, 1);
        EXPECT_EQ(fs::exists(fs::path(file.string() + ".bad")), c.damaged);
    }
}
