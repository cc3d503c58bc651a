#include "SettingsStore.h"

#include <unistd.h>

#include <QFile>
#include <QSaveFile>
#include <optional>

#include "BlowfishEcb.h"
#include "DeriveKey.h"
#include "SecureFile.h"

using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

QString BackupPath(const QString& path) {
    return path + ".bak";
}

// Gives the file at `path` its backup name as a second name (a copy where links are
// not allowed), put in place in one step: the settings file itself stays where it is
// until the new one replaces it.
bool KeepAsBackup(const QString& path) {
    const QString fresh = BackupPath(path) + ".new";
    QFile::remove(fresh);
    const bool made = ::link(QFile::encodeName(path).constData(), QFile::encodeName(fresh).constData()) == 0 ||
                      QFile::copy(path, fresh);
    if (!made || ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(BackupPath(path)).constData()) != 0) {
        QFile::remove(fresh);
        return false;
    }
    return true;
}

}  // namespace

SettingsStore::SettingsStore(SettingsKeys keys) : keys_(std::move(keys)) {}

SettingsStore::~SettingsStore() = default;

SettingsStore& SettingsStore::Instance() {
    static SettingsStore store;
    return store;
}

bool SettingsStore::ParseFile(const QByteArray& fileBytes, const SettingsKeys& keys, SettingsStream::Content& content,
                              SettingsStream::Failure* failure, bool keepGoingOnChecksum) {
    const QByteArray keyEncryptionKey = DeriveKey(keys.keyName, keys.keyPassword, SecureFile::kKeySize);
    std::optional<QByteArray> stream;
    if (!SecureFile::IsEncrypted(fileBytes) || !keyEncryptionKey.isEmpty()) {
        stream = SecureFile::Decode(fileBytes, keyEncryptionKey);
    }
    if (!stream) {
        content = SettingsStream::Content{};
        if (failure) {
            *failure = SettingsStream::Failure{};
            failure->reason = "damaged encrypted file";
        }
        return false;
    }
    return SettingsStream::Parse(*stream, content, failure, keepGoingOnChecksum);
}

bool SettingsStore::ReadFile(const QString& path, SettingsStream::Content& content) const {
    std::optional<QByteArray> bytes = SecureFile::ReadFileBytes(path);
    return bytes && ParseFile(*bytes, keys_, content);
}

bool SettingsStore::IsGoodFile(const QString& path) const {
    SettingsStream::Content ignored;
    return ReadFile(path, ignored);
}

bool SettingsStore::Load(const QString& path, uint32_t flags) {
    Guard guard(lock_);
    fileLock_.Release();
    flags_ = flags;
    const QString target = path.isEmpty() ? path_ : path;

    // The whole file is read before anything in memory changes, so a damaged file
    // leaves the sections as they were (and a damaged main file, the backup's).
    SettingsStream::Content content;
    const bool loaded = !target.isEmpty() && (ReadFile(target, content) || ReadFile(BackupPath(target), content));
    if (!loaded) {
        if (path_.isEmpty()) {
            path_ = path;
        }
        if (!path_.isEmpty()) {
            fileLock_.Acquire(path_);
        }
        return false;
    }
    flags_ = content.flags;
    for (SettingsStream::Section& read : content.sections) {
        SettingsSection& section = SectionByName(read.name);
        section.Replace(std::move(read.records));
        section.SetDirty(false);
    }
    if (!path.isEmpty()) {
        path_ = path;
    }
    fileLock_.Acquire(path_);
    return true;
}

bool SettingsStore::Save(const QString& path, uint32_t flags) {
    Guard guard(lock_);
    if (!IsDirty()) {
        return false;
    }
    flags_ = flags;
    const QString target = path.isEmpty() ? path_ : path;
    if (target.isEmpty()) {
        return false;
    }

    // Our own lock on this file is the guard for the write; any other file's
    // lock is given up, and the target's taken, which fails while another store holds it.
    const QString heldBefore = fileLock_.Path();
    auto fail = [&] {
        if (fileLock_.Path() == heldBefore) {
            return false;  // letting go of it, even for a moment, would let another writer in
        }
        fileLock_.Release();
        if (!heldBefore.isEmpty()) {
            fileLock_.Acquire(heldBefore);
        }
        return false;
    };
    if (!fileLock_.IsHeld() || fileLock_.Path() != target) {
        fileLock_.Release();
        if (!fileLock_.Acquire(target)) {
            return fail();
        }
    }

    QByteArray stream = SettingsStream::Header(kAppName, flags);
    for (const auto& [name, section] : sections_) {
        // An unnamed section would read back as the end of the settings.
        if (!name.isEmpty() && name.size() <= SettingsRecord::kMaxNameBytes) {
            SettingsStream::AppendSection(stream, name, section->Records());
        }
    }
    SettingsStream::AppendEnd(stream);

    const std::optional<QByteArray> previous = SecureFile::ReadFileBytes(target);
    SettingsStream::Content ignored;
    const bool previousIsGood = previous && ParseFile(*previous, keys_, ignored);

    // Written under a temporary name and moved into place, so a crash or a full disk
    // never leaves a half-written settings file.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        return fail();
    }
    std::optional<SecureFile> writer;
    if (flags & kEncrypted) {
        const QByteArray keyEncryptionKey = DeriveKey(keys_.keyName, keys_.keyPassword, SecureFile::kKeySize);
        QByteArray fileKey;
        const QByteArray storedKey = previous ? SecureFile::EncryptedFileKey(*previous) : QByteArray();
        if (!storedKey.isEmpty()) {
            fileKey = BlowfishEcb(keyEncryptionKey).Decrypted(storedKey);
        } else {
            fileKey = DeriveKey(keys_.fileKeyName, keys_.fileKeyPassword, SecureFile::kKeySize);
        }
        if (keyEncryptionKey.isEmpty() || fileKey.isEmpty()) {
            out.cancelWriting();
            return fail();
        }
        writer.emplace(out, fileKey, keyEncryptionKey);
    } else {
        writer.emplace(out);
    }
    // The writes only fill a buffer, and commit() renames even after the buffer failed
    // to reach the disk: only flush() tells that the new file is whole.
    if (!writer->Write(stream) || !writer->Close() || !out.flush()) {
        out.cancelWriting();
        return fail();
    }

    // A damaged file never pushes a good backup out: the backup is what Load falls
    // back to.
    if ((flags & kBackup) && previous && (previousIsGood || !IsGoodFile(BackupPath(target))) && !KeepAsBackup(target)) {
        out.cancelWriting();
        return fail();
    }
    if (!out.commit()) {
        return fail();
    }

    for (const auto& [name, section] : sections_) {
        section->SetDirty(false);
    }
    // The lock taken above stays: it is on the lock file, which saving leaves alone.
    path_ = target;
    return true;
}

bool SettingsStore::IsDirty() const {
    Guard guard(lock_);
    for (const auto& [name, section] : sections_) {
        if (section->IsDirty()) {
            return true;
        }
    }
    return false;
}

SettingsSection& SettingsStore::Section(const QString& name) {
    return SectionByName(SettingsRecord::Utf16Le(name));
}

SettingsSection& SettingsStore::SectionByName(const QByteArray& name) {
    Guard guard(lock_);
    std::unique_ptr<SettingsSection>& section = sections_[name];
    if (!section) {
        section = std::make_unique<SettingsSection>(lock_);
    }
    return *section;
}

QStringList SettingsStore::SectionNames() const {
    Guard guard(lock_);
    QStringList names;
    for (const auto& [name, section] : sections_) {
        names.append(SettingsRecord::FromUtf16Le(name));
    }
    return names;
}

void SettingsStore::Clear() {
    Guard guard(lock_);
    sections_.clear();
    path_.clear();
    flags_ = 0;
    fileLock_.Release();
}

QString SettingsStore::Path() const {
    Guard guard(lock_);
    return path_;
}

uint32_t SettingsStore::Flags() const {
    Guard guard(lock_);
    return flags_;
}

void SettingsStore::SetKeys(const SettingsKeys& keys) {
    Guard guard(lock_);
    keys_ = keys;
}

bool SettingsStore::HoldsFileLock() const {
    Guard guard(lock_);
    return fileLock_.IsHeld();
}
