#pragma once

#include <QObject>

class QScrollBar;
class QWidget;

// Lets a page that was designed taller than the room it gets scroll: a vertical scroll
// bar at the right edge of `viewport` moves `client` (a child of the viewport holding
// the page's controls) 10 pixels a line and one visible height a page; the wheel
// scrolls too. The bar is there only while the designed height exceeds the visible one.
class DialogScroller : public QObject {
    Q_OBJECT

  public:
    static constexpr int kMinDesignedHeight = 310;
    static constexpr int kLineStep = 10;

    DialogScroller(QWidget* viewport, QWidget* client);

    // The height the page was designed for; never below kMinDesignedHeight nor below
    // what the client's layout needs at least. 0 = only those two.
    void SetDesignedHeight(int height);
    int DesignedHeight() const;

    bool Enabled() const;
    // How far the client is scrolled, in pixels from its top.
    int Position() const;
    QScrollBar* ScrollBar() const { return bar_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Fits bar and client to the viewport's current size.
    void Update();
    void MoveClient(int position);

    QWidget* viewport_;
    QWidget* client_;
    QScrollBar* bar_;
    int designedHeight_ = 0;
};
