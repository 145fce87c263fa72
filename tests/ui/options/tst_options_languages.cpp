// The panels in each language the "Language" setting selects, with the
// translation files the build compiled into the deploy tree.
#include "YGlobalConfig.h"
#include "YLiveMgr.h"
#include "YOpenLiveOptions.h"
#include "YOverLiveTotalInfo.h"
#include "YRoomOptionPanel.h"
#include "YUnionLivePanel.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QtTest>

#include <memory>

namespace {

// Installs the translations of one language the way start-up does.
void switchLanguage(const QString &code)
{
    // Destroying the config first gives a fresh instance, so no setting or translator from the
    // previous language carries over.
    YGlobalConfig::destroyInstance();
    YGlobalConfig *config = YGlobalConfig::instance();
    config->setValue(QStringLiteral("Language"), code);
    // A relative directory, so the translation files are looked up from the working directory.
    config->setValue(QStringLiteral("TransLationFileDir"), QStringLiteral("Translation"));
    QVERIFY(config->loadTranslations());
    // Open windows hear of it through a posted event.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
}

// The text a panel shows in the child of that name (or its window title).
QString shown(QWidget *panel, const QString &name)
{
    // "windowTitle" names the panel's own title. Otherwise a label is tried before a button.
    if (name == QLatin1String("windowTitle"))
        return panel->windowTitle();
    if (auto *label = panel->findChild<QLabel *>(name))
        return label->text();
    if (auto *button = panel->findChild<QAbstractButton *>(name))
        return button->text();
    // A missing child yields a marker text, so the comparison fails showing which name was absent.
    return QStringLiteral("<no %1>").arg(name);
}

} // namespace

class TestOptionsLanguages final : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase()
    {
        // Both singletons are torn down so nothing from the last language outlives the test.
        YGlobalConfig::destroyInstance();
        YLiveMgr::destroyInstance();
    }

    void onlyTheLanguagesOwnFilesLoad_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("ours");
        // Simplified Chinese expects no file of its own.
        QTest::newRow("simplified") << "zh_cn" << QString();
        QTest::newRow("traditional") << "tw_cn" << "YantoLive_tw_cn.qm";
        QTest::newRow("english") << "en" << "YantoLive_en.qm";
    }

    // Every file whose name holds the code is installed, so no other
    // language's file may hold it.
    void onlyTheLanguagesOwnFilesLoad()
    {
        QFETCH(QString, code);
        QFETCH(QString, ours);
        const QStringList files = QDir(QStringLiteral("Translation")).entryList(QDir::Files);
        QVERIFY(files.contains(QStringLiteral("YantoLive_tw_cn.qm")));
        QVERIFY(files.contains(QStringLiteral("YantoLive_en.qm")));
        QStringList matching;
        for (const QString &file : files) {
            // Case-insensitive substring match on the code, limited to the application's files.
            // For "en", YantoLive_en.qm matches.
            if (file.contains(code, Qt::CaseInsensitive) && file.startsWith(QLatin1String("YantoLive")))
                matching << file;
        }
        QCOMPARE(matching, ours.isEmpty() ? QStringList() : QStringList{ours});
        switchLanguage(code);
        // Ours, and Qt's own texts where the build found them for the language.
        const int translators = (ours.isEmpty() ? 0 : 1)
                                + (files.contains(QStringLiteral("qtbase_%1.qm").arg(code)) ? 1 : 0);
        QCOMPARE(YGlobalConfig::instance()->translatorCount(), translators);
    }

    void panelTexts_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const struct
        {
            const char *panel;
            const char *name;
            const char *zh;
            const char *tw;
            const char *en;
        } rows[] = {
            {"options", "windowTitle", "直播间设置", "直播間設定", "Room settings"},
            {"options", "label", "开播设置", "開播設定", "Go-live settings"},
            {"options", "radioButton_unionMode", "公会开播", "公會開播", "Guild"},
            {"options", "pushButton_openLive", "开始直播", "開始直播", "Go live"},
            {"union", "pushButton_openUnionLive", "排麦", "排麥", "Join the queue"},
            {"union", "label_channel", "频道：", "頻道：", "Channel:"},
            {"roomOptions", "pushButton_save", "保存", "儲存", "Save"},
            {"summary", "label_liveOver", "直播已结束", "直播已結束", "The live has ended"},
        };
        // Each table entry becomes three data rows, one per language, named by language, panel and
        // child.
        for (const auto &row : rows) {
            QTest::addRow("zh_cn %s %s", row.panel, row.name)
                << "zh_cn" << row.panel << row.name << QString::fromUtf8(row.zh);
            QTest::addRow("tw_cn %s %s", row.panel, row.name)
                << "tw_cn" << row.panel << row.name << QString::fromUtf8(row.tw);
            QTest::addRow("en %s %s", row.panel, row.name) << "en" << row.panel << row.name << QString::fromUtf8(row.en);
        }
    }

    // Built after the switch, and switched while open: both show the language.
    void panelTexts()
    {
        QFETCH(QString, code);
        QFETCH(QString, panel);
        QFETCH(QString, name);
        QFETCH(QString, text);

        // Any panel name other than the first three builds the summary card.
        const auto make = [&panel]() -> std::unique_ptr<QWidget> {
            if (panel == QLatin1String("options"))
                return std::make_unique<YOpenLiveOptions>();
            if (panel == QLatin1String("union"))
                return std::make_unique<YUnionLivePanel>();
            if (panel == QLatin1String("roomOptions"))
                return std::make_unique<YRoomOptionPanel>();
            return std::make_unique<YOverLiveTotalInfo>();
        };

        // Builds under a different language first (Traditional Chinese for English, otherwise
        // English), so a passing check proves that the LanguageChange event re-translated the open
        // panel.
        const QString other = code == QLatin1String("en") ? QStringLiteral("tw_cn") : QStringLiteral("en");
        switchLanguage(other);
        const std::unique_ptr<QWidget> open = make();
        switchLanguage(code);
        QCOMPARE(shown(open.get(), name), text);

        // A panel built after the switch must show the same text as the re-translated one.
        const std::unique_ptr<QWidget> fresh = make();
        QCOMPARE(shown(fresh.get(), name), text);
    }
};

QTEST_MAIN(TestOptionsLanguages)
#include "tst_options_languages.moc"
