#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "Error.h"
#include "WolEntry.h"

// The computers Wake on LAN knows, in file order, kept in "WOL.txt" in the program
// folder. Every change made through the pages is saved at once. Belongs to the
// user-interface thread.
class WolList {
  public:
    static constexpr char kFileName[] = "WOL.txt";

    // The list of the file at `path`; empty = "WOL.txt" in the program folder.
    explicit WolList(QString path = QString());

    // The program's list, loaded from its file on first use.
    static WolList& Instance();

    // Replaces the entries with those of the file. Reading stops at the first line that
    // lacks one of its six fields (later lines are not read); an entry whose identity
    // was already read is skipped. False when the file cannot be read (the list is
    // then empty).
    bool Load();
    // The entries of a "WOL.txt" file's bytes, read by the rules of Load.
    static std::vector<WolEntry> Parse(const QByteArray& bytes);
    // Writes every entry to a new file of its own and moves it over "WOL.txt" in one
    // step, so the old file stays as it was when anything fails, and a second writer
    // (the window and `corvinet wol`) never shares the temporary file. The system's
    // error when the list could not be stored.
    Error Save() const;

    std::optional<WolEntry> Find(const QString& mac, const QString& host) const;
    // False, changing nothing, for an empty MAC. An entry with that identity is updated:
    // the port when above 0, the option when 0 or more, MAC, host and mask when not
    // empty, the name when given. Otherwise a new entry is appended, named by its MAC
    // when no name is given. Saves when `save` is set; `saveError` receives the save's
    // error (none when it was stored or not saved). The change stays in the list when
    // the save fails.
    bool AddOrUpdate(const QString& name, const QString& mac, const QString& host, const QString& mask, int port,
                     int option, bool save, Error* saveError = nullptr);
    // Removes every entry with that identity and saves, also when none was there; the
    // save's error.
    Error Remove(const QString& mac, const QString& host);

    const std::vector<WolEntry>& Entries() const { return entries_; }
    QString Path() const;

  private:
    QString path_;
    std::vector<WolEntry> entries_;
};
