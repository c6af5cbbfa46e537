// The update window with the update service replaced: one row per item, each row's state, the
// window's status, and the download page opened only when it is an https page.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <map>

#include "eventwait.h"
#include "shell/panels/updatewnd.h"
#include "tests/captions.h"
#include "ui/uicontrols.h"

namespace {
// Replies by product key: "down" (not reached), "junk" (not an answer), "same", "new".
UpdateQueryFunction serviceAnswering(std::map<std::string, std::string> replies)
{
    return [replies](const std::string& key, int version, bool hex) {
        UpdateResult r;
        const auto it = replies.find(key);
        const std::string kind = it == replies.end() ? "same" : it->second;
        if (kind == "down") return (r.name = kNoLinkServer), r;
        if (kind == "junk") return r;
        r.installedVersionText = installedVersionText(version, hex);
        r.displayVersion = "V0200";
        r.downloadPath = "https://downloads.example/kestrune";
        r.status = kind == "new" ? kUpdateStatusNewer : kUpdateStatusCurrent;
        return r;
    };
}

struct StatusCase {
    const char* what;
    std::vector<ConnectedProduct> connected;
    std::map<std::string, std::string> replies;
    int status;
    std::vector<std::string> rowNames;
    std::vector<std::string> rowStates;  // the state texts
    std::vector<bool> checked;
};
}  // namespace

TEST(UpdateWindow, RowsAndStatus)
{
    const std::string app = "Kestrune_0_ALL_KESTRUNE_0", mouse = "Kestrune_1_KTM01_KESTRUNE_1";
    const StatusCase cases[] = {
        {"no device: the program alone", {}, {}, UPDATE_ALL_CURRENT, {"AP"}, {"Up to date"}, {false}},
        {"every query unreachable",
         {{0, true, 0x0105}},
         {{app, "down"}, {mouse, "down"}},
         UPDATE_UNREACHABLE,
         {"Mouse", "AP"},
         {"No answer from the service", "No answer from the service"},
         {false, false}},
        {"some unreachable, some unreadable, the rest current",
         {{0, true, 0x0105}},
         {{app, "junk"}, {mouse, "down"}},
         UPDATE_UNREACHABLE,
         {"Mouse", "AP"},
         {"No answer from the service", "The service's answer was unreadable"},
         {false, false}},
        {"one unreachable beside a current one",
         {{0, true, 0x0105}},
         {{mouse, "down"}},
         UPDATE_ALL_CURRENT,
         {"Mouse", "AP"},
         {"No answer from the service", "Up to date"},
         {false, false}},
        {"a newer firmware",
         {{0, true, 0x0105}},
         {{mouse, "new"}},
         UPDATE_AVAILABLE,
         {"Mouse", "AP"},
         {"Update available", "Up to date"},
         {true, false}},
    };
    for (const StatusCase& c : cases) {
        QTemporaryDir dir;
        CSetWnd wnd;
        wnd.setItems(buildUpdateItems(c.connected, 2302));
        wnd.setQuery(serviceAnswering(c.replies));
        wnd.setDateFile(std::filesystem::path(dir.path().toStdString()) / "updatetime.config");
        ASSERT_TRUE(wnd.Create(QStringLiteral("SetWnd"), true)) << c.what;
        EXPECT_FALSE(wnd.lastCheckDate().isEmpty());
        ASSERT_TRUE(waitFor([&] { return wnd.checkFinished(); })) << c.what;
        EXPECT_EQ(wnd.status(), c.status) << c.what;
        ASSERT_EQ(wnd.rowCount(), int(c.rowNames.size())) << c.what;
        bool anyChecked = false;
        for (int i = 0; i < wnd.rowCount(); ++i) {
            QWidget* row = wnd.rowWidget(i);
            QWidget* check = row->findChild<QWidget*>(QStringLiteral("check_name_select"));
            QWidget* state = row->findChild<QWidget*>(QStringLiteral("update_status_text"));
            EXPECT_EQ(uiText(check).toStdString(), c.rowNames[size_t(i)]) << c.what;
            EXPECT_EQ(uiText(state).toStdString(), c.rowStates[size_t(i)]) << c.what << " row " << i;
            EXPECT_EQ(uiIsSelected(check), c.checked[size_t(i)]) << c.what << " row " << i;
            EXPECT_EQ(row->findChild<QWidget*>(QStringLiteral("update_download_btn"))->isHidden(),
                      !c.checked[size_t(i)])
                << c.what;
            anyChecked = anyChecked || c.checked[size_t(i)];
        }
        EXPECT_EQ(wnd.FindControl(QStringLiteral("update_fw_and_ap"))->isHidden(), !anyChecked) << c.what;
        EXPECT_TRUE(wnd.requestClose(0));
    }
}

TEST(UpdateWindow, OnlyHttpsDownloadPagesAreOpened)
{
    CSetWnd wnd;
    QList<QUrl> opened;
    QStringList told;
    wnd.openUrl = [&](const QUrl& url) { return opened << url, true; };
    wnd.tell = [&](const QString& key) { told << key; };
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"https://downloads.example/kestrune/2.4", true},
        {"http://downloads.example/kestrune/2.4", false},
        {"file:///tmp/setup.exe", false},
        {"javascript:alert(1)", false},
        {"https://user:secret@downloads.example/", false},
        {"https:///no-host", false},
        {"", false},
    };
    for (const auto& c : cases) {
        opened.clear();
        told.clear();
        EXPECT_EQ(wnd.openDownloadPage(c.address), c.opens) << c.address;
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0) << c.address;
        EXPECT_EQ(told, c.opens ? QStringList() : QStringList{"UpdateBadLinkText"}) << c.address;
    }
}

// Rows for the program and a mouse with a newer firmware, in both languages: every caption whole.
TEST(UpdateWindow, ShowsEveryCaptionWhole)
{
    QStringList clipped;
    inEveryLanguage([&](const QString& language) {
        QTemporaryDir dir;
        CSetWnd wnd;
        wnd.setItems(buildUpdateItems({{0, true, 0x0105}}, 2302));
        wnd.setQuery(serviceAnswering({{"Kestrune_1_KTM01_KESTRUNE_1", "new"}}));
        wnd.setDateFile(std::filesystem::path(dir.path().toStdString()) / "updatetime.config");
        ASSERT_TRUE(wnd.Create(QStringLiteral("SetWnd"), true));
        ASSERT_TRUE(waitFor([&] { return wnd.checkFinished(); }));
        wnd.show();
        waitFor([] { return false; }, 30);
        for (const QString& c : clippedCaptions(&wnd)) clipped << language + ": " + c;
        EXPECT_TRUE(wnd.requestClose(0));
    });
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join('\n').toStdString();
}
