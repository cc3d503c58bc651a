// Renders every page, the page menu and the About box of the real program into PNG
// files, for the documentation. Run on Qt's offscreen platform with a screen of the size
// wanted (scripts/screenshots does both sizes, a dark palette and a scale of 2):
//   corvinet_screenshots OUTPUT_FOLDER [--dark]
//   corvinet_screenshots --app-icon FOLDER    (corvinet-<size>.png for the icon theme)
// Writes <page>-<width>x<height><variant>.png for each page, menu-... and about-...;
// the variant is "-dark" with --dark and "@2x" on a screen of device-pixel ratio 2.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include "AboutBox.h"
#include "AppShell.h"
#include "CommandId.h"
#include "EventHub.h"
#include "LinuxServices.h"
#include "MainWindow.h"
#include "PageIcons.h"
#include "PlatformInfo.h"
#include "RedirProtocol.h"
#include "RegistryValues.h"
#include "SettingsStore.h"
#include "ToolPage.h"

namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

QString variant;  // the file names' suffix

QString FileName(const QString& folder, const QString& what, const QSize& size) {
    return QString("%1/%2-%3x%4%5.png").arg(folder, what).arg(size.width()).arg(size.height()).arg(variant);
}

// The colours of a dark desktop theme, as a user with one sees the program.
QPalette DarkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230), disabled(130, 130, 130);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, QColor(70, 70, 74));
    p.setColor(QPalette::Midlight, QColor(60, 60, 64));
    p.setColor(QPalette::Mid, QColor(40, 40, 42));
    p.setColor(QPalette::Dark, QColor(25, 25, 26));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(53, 132, 228));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(120, 170, 255));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    return p;
}

QString Slug(const QString& title) {
    return title.toLower().replace(' ', '-');
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        QTextStream(stderr) << "cannot write " << path << "\n";
    }
}

bool Save(const QPixmap& image, const QString& file) {
    bool ok = image.save(file);
    QTextStream(ok ? stdout : stderr) << (ok ? "wrote " : "cannot write ") << file << "\n";
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--app-icon") {
        bool ok = true;
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            ok = Save(AppIconPixmap(size), QString("%1/corvinet-%2.png").arg(argv[2]).arg(size)) && ok;
        }
        return ok ? 0 : 1;
    }
    const bool dark = argc == 3 && QByteArray(argv[2]) == "--dark";
    if (argc != 2 && !dark) {
        QTextStream(stderr) << "usage: corvinet_screenshots OUTPUT_FOLDER [--dark]\n";
        return 2;
    }
    if (dark) {
        QApplication::setPalette(DarkPalette());
        variant = "-dark";
    }
    if (app.devicePixelRatio() > 1) {
        variant += QString("@%1x").arg(app.devicePixelRatio());
    }
    QString output = QDir(argv[1]).absolutePath();
    QDir().mkpath(output);

    // A program folder of its own, so the pictures show the defaults; the services are
    // the program's own, so the pages show what they show on this machine.
    QTemporaryDir home;
    qputenv("CORVINET_HOME", home.path().toUtf8());
    // The window installs the file managers' actions; not into the user's data folder.
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    // The Share Folder page with the NETWORK folder on and a few shares in their states;
    // no redirector runs for it (none is built beside this program), so they show as stored.
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_RUNTIME_DIR", home.filePath("runtime").toUtf8());
    QDir().mkpath(home.filePath("config/corvinet"));
    QDir().mkpath(home.filePath("runtime"));
    WriteFile(RedirProtocol::NetworkFolderSwitchPath(), "1");
    WriteFile(home.filePath("map.txt"),
              "Documents|\\\\fileserver\\documents|1|0|\n"
              "Projects|\\\\fileserver\\projects|2|0|\n"
              "Laser|\\\\printserver\\laser|1|1|\n"
              "Archive|\\\\nas\\archive|3|0|\n"
              "Music|\\\\nas\\music|0|0|\n");
    WriteFile(home.filePath("Server.txt"), "\\\\FILESERVER|OFFICE|\n\\\\PRINTSERVER|OFFICE|\n\\\\NAS|HOME|\n");
    InstallLinuxWindowServices();
    InitPlatformInfo();
    // The pages, not the first start's Configure Network Folder dialog.
    SetCheckNetworkFolder(false);

    SettingsStore store;
    AppShell shell(store, EventHub::Instance());
    if (shell.StartUp() != AppShell::Start::Running) {
        QTextStream(stderr) << "corvinet_screenshots: the program did not start\n";
        return 1;
    }
    Settle();
    MainWindow* window = shell.Window();
    QRect screen = window->screen()->geometry();
    window->setGeometry(screen);
    QSize size = screen.size();

    bool ok = true;
    ToolPageTable& table = shell.Table();
    for (int i = 0; i < table.Count(); ++i) {
        const ToolPageTable::Entry& entry = table.At(i);
        if (!entry.window) {
            continue;
        }
        table.ShowPage(i);
        Settle();
        ok = Save(window->grab(), FileName(output, Slug(entry.title), size)) && ok;
    }

    // The page menu over the Ping page, as a right click opens it. (Menu and About box
    // are children of the program's windows: they must go before ShutDown does.)
    table.ShowPageByCommand(kCmdPing);
    Settle();
    {
        QMenu menu(table.CurrentWindow());
        table.BuildPageMenu(menu);
        menu.ensurePolished();
        menu.resize(menu.sizeHint());
        QPixmap withMenu = window->grab();
        QPainter painter(&withMenu);
        QPixmap popup = menu.grab();
        QPoint at((size.width() - popup.width()) / 2, std::max(0, (size.height() - popup.height()) / 2));
        painter.drawPixmap(at, popup);
        painter.setPen(Qt::darkGray);
        painter.drawRect(QRect(at, popup.size()).adjusted(0, 0, -1, -1));
        painter.end();
        ok = Save(withMenu, FileName(output, "menu", size)) && ok;
    }
    {
        AboutBox about(window);
        about.setGeometry(QRect(QPoint(0, 0), about.geometry().size()).intersected(QRect(QPoint(0, 0), size)));
        about.show();
        Settle();
        ok = Save(about.grab(), FileName(output, "about", size)) && ok;
    }

    shell.ShutDown();
    return ok ? 0 : 1;
}
