#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "SettingsFileLock.h"
#include "SettingsKeys.h"
#include "SettingsRecord.h"
#include "SettingsSection.h"
#include "SettingsStream.h"

// The program's settings: named sections of typed records, kept in one file that is
// saved encrypted. One process-wide instance (Instance()); tests and the command line
// make their own. One lock guards everything, so any thread may read settings.
class SettingsStore {
  public:
    // Save flags, also stored in the file's header.
    enum SaveFlag : uint32_t {
        kEncrypted = 4,  // keep the file key of the existing file, or use the default one
        kPlain = 8,
        kBackup = 16,  // keep the previous file as path + ".bak"
    };
    // How the program saves: at shutdown when dirty, and for every setting set with saveNow.
    static constexpr uint32_t kProgramSaveFlags = kBackup | kEncrypted;
    static constexpr char kAppName[] = "Tarn Corvinet WINCE";

    explicit SettingsStore(SettingsKeys keys = {});
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    static SettingsStore& Instance();

    // Reads the file (encrypted or plain, decided by the file itself), falling back to
    // path + ".bak" when it is missing or damaged. Sections found replace those in
    // memory; nothing changes when neither file reads. An empty path means the current
    // one. On failure the given path still becomes current if none was, so the first
    // save creates the file there.
    bool Load(const QString& path, uint32_t flags = kPlain);
    // Writes every section when any is dirty. False when nothing was dirty, when
    // another store holds the file's lock, or when writing failed; the file on disk is
    // then the previous one. An empty path means the current one. A section with an
    // empty name or one over 127 characters cannot be stored and is left out.
    bool Save(const QString& path = QString(), uint32_t flags = kProgramSaveFlags);
    bool IsDirty() const;

    // The section, created empty (and dirty) when absent. References stay valid until
    // Clear().
    SettingsSection& Section(const QString& name);
    // Section names in file order.
    QStringList SectionNames() const;

    // Forgets every section and the current path and lets go of the file.
    void Clear();

    QString Path() const;
    uint32_t Flags() const;
    void SetKeys(const SettingsKeys& keys);
    // True while this store holds the lock on its settings file.
    bool HoldsFileLock() const;

    // The plain stream of a settings file's bytes (decrypting it when it carries the
    // marker) parsed into `content`; what Load does for each file it tries.
    static bool ParseFile(const QByteArray& fileBytes, const SettingsKeys& keys, SettingsStream::Content& content,
                          SettingsStream::Failure* failure = nullptr, bool keepGoingOnChecksum = false);

  private:
    bool ReadFile(const QString& path, SettingsStream::Content& content) const;
    bool IsGoodFile(const QString& path) const;
    SettingsSection& SectionByName(const QByteArray& name);

    mutable std::recursive_mutex lock_;
    std::map<QByteArray, std::unique_ptr<SettingsSection>, SettingsKeyLess> sections_;
    QString path_;
    uint32_t flags_ = 0;
    SettingsKeys keys_;
    SettingsFileLock fileLock_;
};
