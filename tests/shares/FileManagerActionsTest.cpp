/*
 * Tests FileManagerActions, which writes one action file per file manager under a data folder: a
 * KIO service menu, a Nautilus script and a Nemo action, each launching the program with "share
 * browse --window". The fixture creates a recorder program inside a folder whose name is full of
 * shell and field-code signs. Run then executes each installed action the way its file manager
 * would and reads back the argument list the recorder wrote. Other tests cover file modes, repair
 * of stale files, validation by desktop-file-validate, leaving the user's own files in place, and
 * the per-file failure list Install returns when the folder cannot be written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>

#include "FileManagerActions.h"

namespace {

// What each file manager reads: the file, and how it turns it into a command line.
enum class Form { ServiceMenu, Script, NemoAction };

// Gives an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
    // Creates the parent folders first, since the action files live in nested subfolders of the
    // data folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

mode_t Mode(const QString& path) {
    struct stat status = {};
    // Keeps the permission bits together with setuid, setgid and sticky (07777) and drops the
    // file-type bits. A failed stat gives 0, which no expected mode equals.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The Exec value of a key file as its reader sees it: the key file's escapes undone, then
// the "%%" of the field codes.
QString ExecOf(const QByteArray& content) {
    for (const QByteArray& line : content.split('\n')) {
        if (!line.startsWith("Exec=")) {
            continue;
        }
        const QString value = QString::fromUtf8(line.mid(5));
        QString text;
        // A backslash followed by n, t or s becomes a line break, a tab or a space. Before any
        // other character it gives that character, so a doubled backslash yields one, and a lone
        // backslash at the end is kept. Example: Exec=a\sb %%f gives "a b %%f", which the final
        // replace turns into "a b %f".
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) {
                const QChar next = value[++i];
                text += next == 'n' ? QChar('\n') : next == 't' ? QChar('\t') : next == 's' ? QChar(' ') : next;
            } else {
                text += value[i];
            }
        }
        // Only the first Exec line counts; content with no Exec line gives an empty string.
        return text.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return {};
}

class FileManagerActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(data.isValid());
        ASSERT_TRUE(programs.isValid());
        // A program folder whose name a careless Exec line would split or expand.
        const QString folder = programs.filePath("my progs 'a' \"b\" $HOME `id` %f \\x;y");
        ASSERT_TRUE(QDir().mkpath(folder));
        program = folder + "/corvinet";
        // The recorder writes its own path and then each argument, one per line, to the file named
        // by CORVINET_RECORD; printf repeats its format for every argument.
        Write(program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$CORVINET_RECORD\"\n");
        // Needs execute permission, because the Script form runs it directly and the other forms
        // start it through sh.
        ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0755), 0);
    }

    // Builds a fresh object on each call from the same data folder and program path.
    FileManagerActions Actions() const { return FileManagerActions(data.path(), program); }
    // Indexes Files() by the enum's value, so Form's order has to match the order of Files():
    // ServiceMenu, Script, NemoAction.
    QString PathOf(Form form) const { return Actions().Files()[size_t(form)].path; }

    // Runs the action of `form` as its file manager would, with the recorder as corvinet;
    // the recorder's lines: its path, then its arguments.
    QStringList Run(Form form) const {
        const QString path = PathOf(form);
        const QString record = data.filePath("record");
        QFile::remove(record);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("CORVINET_RECORD", record);
        process.setProcessEnvironment(environment);
        // A Nautilus script is executable itself and is started directly. The service menu and the
        // Nemo action carry an Exec line, which ExecOf unescapes before it is handed to sh -c.
        if (form == Form::Script) {
            process.start(path, {});
        } else {
            process.start("sh", {"-c", ExecOf(ReadAll(path))});
        }
        EXPECT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // Empty parts are skipped, so a missing record file gives an empty list and the comparison
        // fails.
        return QString::fromUtf8(ReadAll(record)).split('\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir data;
    QTemporaryDir programs;
    QString program;
};

TEST_F(FileManagerActionsTest, InstallWritesEachActionWithItsModeAndRemoveTakesThemAway) {
    struct Case {
        Form form;
        const char* path;
        mode_t mode;
    };
    const Case cases[] = {
        {Form::ServiceMenu, "kio/servicemenus/corvinet-browse-shares.desktop", 0755},
        {Form::Script, "nautilus/scripts/Browse network shares...", 0755},
        {Form::NemoAction, "nemo/actions/corvinet-browse-shares.nemo_action", 0644},
    };
    // Install returns its failures; an empty list means every file was written.
    EXPECT_TRUE(Actions().Install().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = data.filePath(c.path);
        EXPECT_EQ(PathOf(c.form), path);
        EXPECT_TRUE(FileManagerActions::IsOurs(path));
        EXPECT_EQ(Mode(path), c.mode);
    }
    // A mode changed by hand and an older program path are put right.
    ASSERT_EQ(::chmod(QFile::encodeName(PathOf(Form::ServiceMenu)).constData(), 0644), 0);
    // Makes the Nemo action name another program, so the next Install has to overwrite content
    // that no longer matches.
    const QByteArray stale = ReadAll(PathOf(Form::NemoAction)).replace("corvinet", "old-corvinet");
    Write(PathOf(Form::NemoAction), stale);
    // The second Install restores the 0755 mode and rewrites the stale content to exactly what
    // Files() gives now.
    EXPECT_TRUE(Actions().Install().empty());
    EXPECT_EQ(Mode(PathOf(Form::ServiceMenu)), mode_t(0755));
    EXPECT_EQ(ReadAll(PathOf(Form::NemoAction)), Actions().Files()[size_t(Form::NemoAction)].content);

    EXPECT_TRUE(Actions().Remove().empty());
    for (const Case& c : cases) {
        EXPECT_FALSE(QFileInfo::exists(data.filePath(c.path))) << c.path;
    }
    // Nothing left to remove is no failure.
    EXPECT_TRUE(Actions().Apply(false).empty());
}

TEST_F(FileManagerActionsTest, EachActionRunsTheBrowseCommandWhateverTheProgramsPath) {
    ASSERT_TRUE(Actions().Install().empty());
    // The recorder's first line is its own path, so the program path, with its quotes, dollar
    // sign, backticks and %f, must come through each form intact.
    const QStringList expected = {program, "share", "browse", "--window"};
    for (Form form : {Form::ServiceMenu, Form::Script, Form::NemoAction}) {
        SCOPED_TRACE(PathOf(form).toStdString());
        EXPECT_EQ(Run(form).join('|').toStdString(), expected.join('|').toStdString());
    }
}

TEST_F(FileManagerActionsTest, TheServiceMenuValidates) {
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed (desktop-file-utils)";
    }
    ASSERT_TRUE(Actions().Install().empty());
    QProcess process;
    process.start(validator, {PathOf(Form::ServiceMenu)});
    ASSERT_TRUE(process.waitForFinished(20000));
    // A KIO service menu is of KDE's type "Service", which the validator knows only by
    // name: it holds MimeType and Actions against it, as it does for every service menu.
    // Anything else it reports (a quoting fault, a missing key, an unknown MIME type) fails.
    QStringList faults;
    // A line is excused only when it names the Service type and also names one of those two keys.
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const bool serviceType = line.contains(
                                     "but the type is \"Service\" while this key is only valid for type "
                                     "\"Application\"") &&
                                 (line.contains("key \"MimeType\"") || line.contains("key \"Actions\""));
        if (!serviceType) {
            faults << line;
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}

TEST_F(FileManagerActionsTest, AFileOfTheUsersOwnUnderTheSameNameIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const QString& path, const QByteArray& ours)> make;
    };
    const Case cases[] = {
        {"own file", [](const QString& path, const QByteArray&) { Write(path, "#!/bin/sh\necho mine\n"); }},
        // A link is the user's doing, even to a file that reads like ours.
        {"link to a copy of ours",
         [this](const QString& path, const QByteArray& ours) {
             const QString target = data.filePath("elsewhere/" + QFileInfo(path).fileName());
             Write(target, ours);
             QDir().mkpath(QFileInfo(path).absolutePath());
             ASSERT_TRUE(QFile::link(target, path));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder per case keeps the files of the previous case out of this one.
        QTemporaryDir fresh;
        FileManagerActions actions(fresh.path(), program);
        for (const FileManagerActions::File& file : actions.Files()) {
            // Puts the user's file at every path Install would write.
            c.make(file.path, file.content);
        }
        std::vector<QByteArray> before;
        for (const FileManagerActions::File& file : actions.Files()) {
            EXPECT_FALSE(FileManagerActions::IsOurs(file.path));
            before.push_back(ReadAll(file.path));
        }
        EXPECT_TRUE(actions.Install().empty());
        EXPECT_TRUE(actions.Remove().empty());
        for (size_t i = 0; i < before.size(); ++i) {
            const QString path = actions.Files()[i].path;
            // exists() follows links, so isSymLink() is checked too, in case the link's target is
            // not there.
            EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
            EXPECT_EQ(ReadAll(path), before[i]) << path.toStdString();
        }
    }
}

TEST_F(FileManagerActionsTest, AFolderThatCannotBeWrittenGivesTheSystemsReasonForEachFile) {
    // Root ignores the folder's permissions, so the write failures this test needs would not
    // happen.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into any folder";
    }
    // 0500 lets the folder be read and entered but not written, so creating each action's
    // subfolder or file fails.
    ASSERT_EQ(::chmod(QFile::encodeName(data.path()).constData(), 0500), 0);
    // Install runs while the folder is read-only. The mode goes back to 0700 straight after,
    // before any assert, so QTemporaryDir can still delete the folder.
    const std::vector<FileManagerActions::Failure> failures = Actions().Install();
    ::chmod(QFile::encodeName(data.path()).constData(), 0700);
    // One failure per action file, three in all, each carrying EACCES from the system.
    ASSERT_EQ(failures.size(), 3u);
    for (const FileManagerActions::Failure& failure : failures) {
        EXPECT_EQ(failure.error, Error::System(EACCES)) << failure.path.toStdString();
    }
}

}  // namespace
