#pragma once

#include <QSize>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "HubSubscriber.h"

class EventHub;
class QGridLayout;
class ShareAutoDetect;
class ToolPage;
class ToolPageTable;

// The program's one window: the eight pages stacked (only the current one visible, with
// its button bar at the bottom) and titled with the current page's title. It receives
// the main-window commands (Exit, About, Copy Text), the "show tool page" message and the
// event hub's events. On a handheld shell closing it or pressing Escape only hides the
// program and Exit ends it; on a desktop the window manager's close ends it too.
class MainWindow : public QWidget, public HubSubscriber {
    Q_OBJECT

  public:
    static constexpr QSize kDesignedSize{480, 560};
    // Where the window does not fill the work area (a desktop), it opens this large: the
    // pages' lists then show their columns' headings whole.
    static constexpr QSize kDesktopSize{800, 600};
    static constexpr int kTimer1Interval = 1500;

    MainWindow(ToolPageTable& table, EventHub& hub, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Puts a page (attached to the table, hidden) into the window.
    void AddPage(ToolPage* page);

    // The "show tool page" message: a page's command id, or 0 for the page that was
    // showing when the program was hidden; any other value shows the Share Folder page.
    // The window comes back from minimised and to the front, with the activation token
    // of the launch that sent the message when it had one.
    void ShowToolPage(uint32_t param, const QByteArray& activationToken = {});
    // The same, run from the event loop.
    void PostShowToolPage(uint32_t param);

    // What "Copy Text" does with the focused control; CopyFocusedText unless set.
    void SetCopyTextHandler(std::function<void()> handler) { copyText_ = std::move(handler); }

    bool Timer1Active() const { return timer1_.isActive(); }

    // On a desktop: puts the window where SavedGeometry said it was when it was last
    // closed, else at kDesktopSize centred in the work area. A window that fills the work
    // area (a handheld shell, a small screen) stays as it is.
    void PlaceOnDesktop(const QByteArray& saved);
    // The window's place and size on a desktop for PlaceOnDesktop; empty where it fills
    // the work area.
    QByteArray SavedGeometry() const;

    // The share page's switches changed: timer 1 follows them.
    bool OnHubEvent(const HubEvent& event) override;

  signals:
    // The user confirmed Exit: the message loop should end.
    void Closed();

  protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Exit();
    // Stops the window's work and ends the message loop; the window closes.
    void End();
    void About();
    // Timer 1 drives the periodic steps of the share subsystem while any of them is on.
    void UpdateTimer1();
    void OnTimer1();

    ToolPageTable& table_;
    EventHub& hub_;
    QGridLayout* pages_;
    QTimer timer1_;
    // Automatic mode's steps, one per tick of timer 1.
    std::unique_ptr<ShareAutoDetect> autoDetect_;
    std::function<void()> copyText_;
    bool closing_ = false;
    bool fillsWorkArea_ = false;
};
