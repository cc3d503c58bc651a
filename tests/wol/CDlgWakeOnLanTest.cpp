/*
 * Tests the Wake on LAN page end to end. Each test writes entries to a WolList file in a temporary
 * directory and opens the page on that list. It then works the page's fields, rows and buttons,
 * found by object name or caption. The checks cover the rows, the list file, the stored settings
 * and the 102-byte wake-up packets a local UdpListener catches. ScopedPlatform records message
 * boxes, sounds and the wait count. Packets go out on a worker, so tests pump the event loop until
 * the wake button reads "Wake Up" again.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <memory>

#include "CDlgWakeOnLan.h"
#include "Error.h"
#include "EventHub.h"
#include "Platform.h"
#include "RegistryValues.h"
#include "ScopedPlatform.h"
#include "SlowResolver.h"
#include "ToolPageTable.h"
#include "UdpListener.h"
#include "WolList.h"
#include "WolSettings.h"

namespace {

// The page on a list of its own, with fake platform services; every computer it wakes
// lives on loopback.
class CDlgWakeOnLanTest : public ::testing::Test {
  protected:
    // The stored settings are set before any page opens. A page reads them when built, which is
    // why the retry and delay fields start at "2" and "0".
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(listener_.IsOpen());
        list_ = std::make_unique<WolList>(dir_.filePath("WOL.txt"));
        WolSettings::WoLPlaySound.Set(1);
        WolSettings::WoLRetry.Set(2);
        WolSettings::WoLDelay.Set(0);
        SetWolSoundFile("/sounds/woken.oga");
    }

    void Add(const QString& name, const QString& mac, const QString& host, int option = 0, const QString& mask = {}) {
        // Every entry uses the listener's port, so its packets land where the tests can count
        // them.
        ASSERT_TRUE(list_->AddOrUpdate(name, mac, host, mask, listener_.Port(), option, true));
    }
    CDlgWakeOnLan& Open() {
        // The page reads the list when it is built. Entries added later show only after a
        // list-changed event.
        page_ = std::make_unique<CDlgWakeOnLan>(table_, hub_, nullptr, list_.get());
        return *page_;
    }

    template <class T>
    T* Find(const char* name) const {
        // A missing widget fails the test but still returns null, so the caller must not rely on
        // it.
        T* widget = page_->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QTreeWidget* Rows() const { return Find<QTreeWidget>("list"); }
    QPushButton* Button(const QString& text) const {
        for (QPushButton* b : page_->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                return b;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        return nullptr;
    }
    QStringList Column(int column) const {
        QStringList texts;
        for (int i = 0; i < Rows()->topLevelItemCount(); ++i) {
            texts.append(Rows()->topLevelItem(i)->text(column));
        }
        return texts;
    }
    QTreeWidgetItem* Row(const QString& name) const {
        // Matches whole names in the first column and gives null when there is no such row.
        const auto found = Rows()->findItems(name, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    QString Caption() const { return Rows()->headerItem()->text(0); }
    // Packets go out on a worker: the page's events run until it is done.
    void WaitForWakeUp() const {
        QElapsedTimer waited;
        waited.start();
        // The button reads "Stop" while packets go out. Events are pumped 20 ms at a time, giving
        // up after 10 s.
        while (Find<QPushButton>("wake")->text() == "Stop" && waited.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_EQ(Find<QPushButton>("wake")->text(), "Wake Up");
    }
    // name, MAC, host, mask, port, option as the fields show them.
    QStringList Fields() const {
        return {Edit("name")->text(), Edit("mac")->text(),  Edit("host")->text(),
                Edit("mask")->text(), Edit("port")->text(), Find<QComboBox>("option")->currentText()};
    }
    QByteArray File() const {
        QFile f(list_->Path());
        // An unreadable or missing file reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, so the page goes before the list, hub and table it
    // uses, and before the directory that holds the file.
    QTemporaryDir dir_;
    ScopedPlatform platform_;
    UdpListener listener_;
    ToolPageTable table_;
    EventHub hub_;
    std::unique_ptr<WolList> list_;
    std::unique_ptr<CDlgWakeOnLan> page_;
};

TEST_F(CDlgWakeOnLanTest, ShowsTheListSortedByNameAndTheFirstEntryInTheFields) {
    Add("Zeta", "00-00-00-00-00-03", "127.0.0.3", 1, "255.0.0.0");
    Add("Alpha", "00-00-00-00-00-01", "127.0.0.1");
    Add("Mid", "00-00-00-00-00-02", "127.0.0.2");
    // Zeta is added first, so it is the list's first entry while sorting last among the rows.
    Open();

    EXPECT_EQ(page_->windowTitle(), "Wake on LAN");
    QStringList labels;
    for (QLabel* l : page_->findChildren<QLabel*>()) {
        labels.append(l->text());
    }
    for (const char* text : {"Computer Name:", "MAC address:", "Host name/IP:", "Mask && UDP Port:", "Send option:",
                             "Retry Times:", "Delay (ms):"}) {
        EXPECT_TRUE(labels.contains(text)) << text;
    }
    EXPECT_EQ(Find<QCheckBox>("sound")->text(), "Sound");
    for (const char* text : {"Wake Up", "Save", "Remove"}) {
        EXPECT_NE(Button(text), nullptr);
    }
    QComboBox* option = Find<QComboBox>("option");
    ASSERT_EQ(option->count(), 2);
    EXPECT_EQ(option->itemText(0), "Internet");
    EXPECT_EQ(option->itemText(1), "Local network");
    EXPECT_EQ(Rows()->headerItem()->text(1), "IP Address");
    EXPECT_EQ(Rows()->headerItem()->text(2), "MAC Address");

    EXPECT_EQ(Caption(), "Name - 3");
    EXPECT_EQ(Column(0), QStringList({"Alpha", "Mid", "Zeta"}));
    EXPECT_EQ(Column(1), QStringList({"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
    // The list's first entry, not the first row.
    EXPECT_EQ(Fields(), QStringList({"Zeta", "00-00-00-00-00-03", "127.0.0.3", "255.0.0.0",
                                     QString::number(listener_.Port()), "Local network"}));
    // The mask field is enabled only for the "Local network" option, which Zeta uses.
    EXPECT_TRUE(Edit("mask")->isEnabled());
    EXPECT_TRUE(Row("Zeta")->isSelected());
    EXPECT_TRUE(Find<QCheckBox>("sound")->isChecked());
    EXPECT_EQ(Edit("retry")->text(), "2");
    EXPECT_EQ(Edit("delay")->text(), "0");
}

TEST_F(CDlgWakeOnLanTest, AnEmptyListStartsWithPort4AndInternet) {
    Open();
    EXPECT_EQ(Caption(), "Name");
    // An empty list fills the port with 4, picks "Internet" and disables the mask until "Local
    // network" is chosen.
    EXPECT_EQ(Fields(), QStringList({"", "", "", "", "4", "Internet"}));
    EXPECT_FALSE(Edit("mask")->isEnabled());
    Find<QComboBox>("option")->setCurrentIndex(1);
    EXPECT_TRUE(Edit("mask")->isEnabled());
    Find<QComboBox>("option")->setCurrentIndex(0);
    EXPECT_FALSE(Edit("mask")->isEnabled());
}

TEST_F(CDlgWakeOnLanTest, SelectingARowShowsItsEntry) {
    Add("Alpha", "00-00-00-00-00-01", "127.0.0.1");
    Add("Beta", "00-00-00-00-00-02", "127.0.0.2", 1, "255.0.0.0");
    Open();
    Rows()->setCurrentItem(Row("Beta"));
    EXPECT_EQ(Fields()[0], "Beta");
    EXPECT_TRUE(Edit("mask")->isEnabled());
    // A click on a row shows its entry as well as a change of current item.
    emit Rows()->itemClicked(Row("Alpha"), 0);
    EXPECT_EQ(Fields()[0], "Alpha");
    EXPECT_FALSE(Edit("mask")->isEnabled());
}

TEST_F(CDlgWakeOnLanTest, SaveAddsOrUpdatesTheComputerOfTheFields) {
    Add("Alpha", "aa-00-00-00-00-01", "127.0.0.1");
    Open();

    // The same MAC in other letters and the same host: the entry is renamed.
    Edit("name")->setText("Desk");
    Edit("mac")->setText("AA-00-00-00-00-01");
    Button("Save")->click();
    EXPECT_EQ(Column(0), QStringList({"Desk"}));
    EXPECT_EQ(list_->Entries().size(), 1u);

    // Another host: a second computer, its row selected.
    Edit("name")->setText("Beta");
    Edit("host")->setText("127.0.0.2");
    Find<QComboBox>("option")->setCurrentIndex(1);
    Edit("mask")->setText("255.0.0.0");
    Edit("port")->setText("9");
    Button("Save")->click();
    EXPECT_EQ(Column(0), QStringList({"Beta", "Desk"}));
    EXPECT_EQ(Caption(), "Name - 2");
    EXPECT_TRUE(Row("Beta")->isSelected());
    // One line per entry in list order, not row order. The fields are name, MAC, host, mask, port
    // and option joined by "|", and each line ends with an empty field. Beta keeps the MAC already
    // in the field.
    EXPECT_EQ(File(),
              QString("Desk|AA-00-00-00-00-01|127.0.0.1||%1|0|\nBeta|AA-00-00-00-00-01|127.0.0.2|255.0.0.0|9|1|\n")
                  .arg(listener_.Port())
                  .toUtf8());

    // Without a MAC nothing happens.
    Edit("mac")->clear();
    Edit("name")->setText("Nobody");
    Button("Save")->click();
    EXPECT_EQ(Column(0), QStringList({"Beta", "Desk"}));
    EXPECT_EQ(list_->Entries().size(), 2u);
}

// Every field is reset to a valid value, then one is broken. Save and Wake Up must each show that
// field's message once, with the application's title, and store nothing.
TEST_F(CDlgWakeOnLanTest, FieldsOutOfRangeAreRefusedWithTheirMessage) {
    Open();
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {
        {"retry", "31", "Please enter an integer between 0 and 30."},
        {"delay", "3001", "Please enter an integer between 0 and 3000."},
        {"delay", "", "Please enter an integer between 0 and 3000."},
        {"port", "65536", "Please enter an integer between 0 and 65535."},
        // The box holds 18 characters; what is left names no MAC.
        {"mac", "00-11-22-33-44-55-6", "Please enter a valid MAC address."},
        // Read by position, these would wake another card while reporting success.
        {"mac", "00-11-22-33-44", "Please enter a valid MAC address."},
        {"mac", "0011.2233.4455", "Please enter a valid MAC address."},
        {"mac", "00-11-22-33-44-55 ", "Please enter a valid MAC address."},
    };
    for (const Case& c : cases) {
        Edit("name")->setText("PC1");
        Edit("mac")->setText("00-11-22-33-44-55");
        Edit("host")->setText("127.0.0.1");
        Edit("port")->setText("4");
        Edit("retry")->setText("3");
        Edit("delay")->setText("0");
        Edit(c.field)->setText(c.text);
        platform_.ui.boxes.clear();
        for (const char* button : {"Save", "Wake Up"}) {
            Button(button)->click();
            ASSERT_EQ(platform_.ui.boxes.size(), 1) << c.field << " " << button;
            EXPECT_EQ(platform_.ui.boxes[0].text, c.message);
            EXPECT_EQ(platform_.ui.boxes[0].title, "Tarn Corvinet");
            platform_.ui.boxes.clear();
        }
        EXPECT_TRUE(list_->Entries().empty()) << c.field;
    }
    // No refused Wake Up may send anything.
    EXPECT_TRUE(listener_.Collect(50).empty());
}

TEST_F(CDlgWakeOnLanTest, RemoveTakesTheSelectedRowsAndShowsTheFirstEntryLeft) {
    Add("Alpha", "00-00-00-00-00-01", "127.0.0.1");
    Add("Beta", "00-00-00-00-00-02", "127.0.0.2");
    Add("Gamma", "00-00-00-00-00-03", "127.0.0.3");
    Open();
    // Only Alpha and Gamma are selected, so Remove must take exactly those two.
    Rows()->clearSelection();
    Row("Alpha")->setSelected(true);
    Row("Gamma")->setSelected(true);
    Button("Remove")->click();
    EXPECT_EQ(Column(0), QStringList({"Beta"}));
    EXPECT_EQ(Caption(), "Name - 1");
    EXPECT_EQ(Fields()[0], "Beta");
    EXPECT_TRUE(Row("Beta")->isSelected());
    // The list file is rewritten at once with the one entry left.
    EXPECT_EQ(File(), QString("Beta|00-00-00-00-00-02|127.0.0.2||%1|0|\n").arg(listener_.Port()).toUtf8());

    // Removing the last one leaves empty fields with UDP port 1.
    Button("Remove")->click();
    EXPECT_EQ(Rows()->topLevelItemCount(), 0);
    EXPECT_EQ(Caption(), "Name");
    EXPECT_EQ(Fields(), QStringList({"", "", "", "", "1", "Internet"}));
    EXPECT_EQ(File(), "");
}

TEST_F(CDlgWakeOnLanTest, WakeUpSendsToEverySelectedComputerThenPlaysTheSound) {
    Add("Alpha", "00-00-00-00-00-01", "127.0.0.1");
    Add("Beta", "00-00-00-00-00-02", "localhost");
    Add("Gamma", "00-00-00-00-00-03", "127.0.0.1");
    Open();
    Rows()->clearSelection();
    Row("Alpha")->setSelected(true);
    Row("Beta")->setSelected(true);
    // Three tries each for the two selected computers: Alpha and Beta, the latter through the
    // "localhost" lookup. Gamma is not selected and must get nothing.
    Edit("retry")->setText("3");
    Button("Wake Up")->click();
    WaitForWakeUp();

    std::map<int, int> packets;  // by the last MAC byte
    for (const auto& d : listener_.Collect(200)) {
        ASSERT_EQ(d.bytes.size(), 102);
        // The first six bytes come before the MAC copies, so byte 11 is the last byte of the first
        // copy.
        ++packets[d.bytes.at(11)];
    }
    EXPECT_EQ(packets, (std::map<int, int>{{1, 3}, {2, 3}}));
    // One sound for the whole wake-up, not one per computer. The wait count must be back at zero
    // once the work is done.
    EXPECT_EQ(platform_.shell.sounds, QStringList({"/sounds/woken.oga"}));
    EXPECT_EQ(platform_.ui.waitDepth, 0);
    // The fields show the last computer woken.
    EXPECT_EQ(Fields()[0], "Beta");
}

TEST_F(CDlgWakeOnLanTest, WakeUpStoresTheFieldsFirstAndWakesThatComputer) {
    Open();
    Edit("name")->setText("New");
    // Unsaved fields are stored before sending. The port must be the listener's, since the empty
    // list fills the field with 4. The retry count of 2 from SetUp gives two packets.
    Edit("mac")->setText("001122334455");
    Edit("host")->setText("127.0.0.1");
    Edit("port")->setText(QString::number(listener_.Port()));
    Button("Wake Up")->click();
    WaitForWakeUp();
    EXPECT_EQ(list_->Entries().size(), 1u);
    const auto got = listener_.Collect(200);
    ASSERT_EQ(got.size(), 2u);
    // Twelve digits without separators wake the computer they name.
    EXPECT_EQ(got[0].bytes.mid(6, 6), QByteArray::fromHex("001122334455"));
    EXPECT_EQ(platform_.shell.sounds.size(), 1);

    // A double tap on the row wakes it too.
    emit Rows()->itemDoubleClicked(Row("New"), 0);
    WaitForWakeUp();
    EXPECT_EQ(listener_.Collect(200).size(), 2u);
}

// A retry count of 0 sends nothing and plays nothing. The second run sends two packets with the
// sound turned off, so the test ends with two packets and no sound.
TEST_F(CDlgWakeOnLanTest, NoPacketNoSound) {
    Add("Alpha", "00-00-00-00-00-01", "127.0.0.1");
    Open();
    Edit("retry")->setText("0");
    Button("Wake Up")->click();
    WaitForWakeUp();
    Edit("retry")->setText("2");
    Find<QCheckBox>("sound")->setChecked(false);
    Button("Wake Up")->click();
    WaitForWakeUp();
    EXPECT_EQ(listener_.Collect(200).size(), 2u);
    EXPECT_TRUE(platform_.shell.sounds.isEmpty());
}

TEST_F(CDlgWakeOnLanTest, StopEndsTheLongestWakeUpAtOnce) {
    Add("Alpha", "00-00-00-00-00-01", "127.0.0.1");
    Add("Beta", "00-00-00-00-00-02", "127.0.0.1");
    Open();
    Rows()->selectAll();
    // 2 x 30 packets 3 s apart: three minutes if nothing stopped them.
    Edit("retry")->setText("30");
    Edit("delay")->setText("3000");
    QElapsedTimer clicked;
    clicked.start();
    Button("Wake Up")->click();
    // The click returns within a second, so the sending happens off the window's thread.
    EXPECT_LT(clicked.elapsed(), 1000);
    EXPECT_EQ(Find<QPushButton>("wake")->text(), "Stop");
    // The first packet goes out at once; the next would follow 3 s later.
    EXPECT_EQ(listener_.Collect(500).size(), 1u);
    QCoreApplication::processEvents();
    // A double tap while packets go out starts nothing more.
    emit Rows()->itemDoubleClicked(Row("Beta"), 0);

    QElapsedTimer stopped;
    stopped.start();
    Find<QPushButton>("wake")->click();
    EXPECT_LT(stopped.elapsed(), 1000);
    EXPECT_EQ(Find<QPushButton>("wake")->text(), "Wake Up");
    // After Stop no packet arrives and no sound follows.
    EXPECT_TRUE(listener_.Collect(300).empty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(platform_.shell.sounds.isEmpty());

    // Closing the page stops a wake-up as quickly.
    Button("Wake Up")->click();
    EXPECT_EQ(listener_.Collect(500).size(), 1u);
    stopped.restart();
    // Destroying the page must stop the running wake-up quickly and send nothing more.
    page_.reset();
    EXPECT_LT(stopped.elapsed(), 1000);
    EXPECT_TRUE(listener_.Collect(300).empty());
}

TEST_F(CDlgWakeOnLanTest, AListThatCannotBeSavedIsShownWithTheSystemsText) {
    // The file's directory does not exist, so every save fails with the system's missing-file
    // text.
    list_ = std::make_unique<WolList>(dir_.filePath("gone/WOL.txt"));
    Open();
    const QString text = Error::System(ENOENT).Text();
    Edit("name")->setText("PC1");
    Edit("mac")->setText("00-11-22-33-44-55");
    Edit("host")->setText("127.0.0.1");
    Button("Save")->click();
    ASSERT_EQ(platform_.ui.boxes.size(), 1);
    EXPECT_EQ(platform_.ui.boxes[0].text, text);
    EXPECT_EQ(platform_.ui.boxes[0].icon, UiServices::Icon::Error);
    // The page goes on with the list it has.
    EXPECT_EQ(Column(0), QStringList({"PC1"}));

    platform_.ui.boxes.clear();
    Edit("mac")->setText("00-11-22-33-44-66");
    Button("Save")->click();
    Rows()->selectAll();
    Button("Remove")->click();
    // The second Save and the Remove each show one error box, yet the rows still go.
    ASSERT_EQ(platform_.ui.boxes.size(), 2);
    EXPECT_EQ(platform_.ui.boxes[1].text, text);
    EXPECT_EQ(Rows()->topLevelItemCount(), 0);
}

TEST_F(CDlgWakeOnLanTest, TheListChangedEventFillsTheListAgain) {
    Open();
    Add("Scanned", "00-00-00-00-00-09", "127.0.0.9", 1, "255.0.0.0");
    // Added behind the open page's back, so its rows stay as they were until the event arrives.
    EXPECT_EQ(Rows()->topLevelItemCount(), 0);
    // Deliver is true because the page handled the event and answered true.
    EXPECT_TRUE(hub_.Deliver(HubEvent{HubEvent::kWolListChanged, 0, {}}));
    EXPECT_EQ(Column(0), QStringList({"Scanned"}));
    EXPECT_EQ(Fields()[0], "Scanned");
    EXPECT_TRUE(Edit("mask")->isEnabled());

    // A closed page no longer listens.
    page_.reset();
    // False: the destroyed page unsubscribed, so no handler ran.
    EXPECT_FALSE(hub_.Deliver(HubEvent{HubEvent::kWolListChanged, 0, {}}));
}

TEST_F(CDlgWakeOnLanTest, ClosingThePageStoresItsSettings) {
    Open();
    Find<QCheckBox>("sound")->setChecked(false);
    Edit("retry")->setText("7");
    Edit("delay")->setText("250");
    // Closing stores the sound, retry and delay fields.
    page_.reset();
    EXPECT_EQ(WolSettings::WoLPlaySound.Get(), 0u);
    EXPECT_EQ(WolSettings::WoLRetry.Get(), 7u);
    EXPECT_EQ(WolSettings::WoLDelay.Get(), 250u);

    // A field left out of range keeps what was stored.
    Open();
    EXPECT_EQ(Edit("retry")->text(), "7");
    Edit("retry")->setText("99");
    page_.reset();
    // 99 is out of range for retries, so closing leaves the stored 7.
    EXPECT_EQ(WolSettings::WoLRetry.Get(), 7u);
}

}  // namespace

// The host's name is looked up on the runner: a name server that takes two seconds never
// holds the window, and the packets go out once the address arrives.
TEST_F(CDlgWakeOnLanTest, ASlowLookUpNeverHoldsTheWindow) {
    SlowResolver slow;
    // The slow resolver answers "pc.lab" with the loopback address, given in network byte order.
    slow.addresses["pc.lab"] = htonl(INADDR_LOOPBACK);
    // With the gate set up, the lookup waits until Release is called.
    slow.held.emplace();
    Platform::Current().resolver = &slow;
    Add("Alpha", "00-00-00-00-00-01", "pc.lab");
    Open();
    Rows()->selectAll();
    Edit("retry")->setText("1");
    {
        StallWatch watch;
        // Clicked from the event loop, so that a click which blocked would stall the watch.
        QTimer::singleShot(0, page_.get(), [&] { Button("Wake Up")->click(); });
        // A call count of 1 shows the lookup has started and is held.
        ASSERT_TRUE(QTest::qWaitFor([&] { return slow.held->Calls() == 1; }, 5000));
        QTest::qWait(2000);
        // Over two seconds of a held lookup, no pause of the event loop may reach 200 ms.
        EXPECT_LT(watch.LongestMs(), 200);
    }
    EXPECT_EQ(Find<QPushButton>("wake")->text(), "Stop");
    slow.held->Release();
    WaitForWakeUp();
    // With a retry count of 1, releasing the lookup lets exactly one packet out.
    EXPECT_EQ(listener_.Collect(2000).size(), 1u);
    page_.reset();
}
