/*
 * Runs the print subcommand. It parses the arguments and takes the text from the named file or
 * from standard input. The text goes to PrintText, and each PrinterShare result becomes a message
 * on `err` and an exit code.
 */
#include "PrintCommand.h"

#include <QFile>
#include <optional>

#include "CommandOptions.h"
#include "ExitCode.h"
#include "PrintText.h"
#include "TextFile.h"

namespace {

const char kAbout[] =
    "Sends the text of FILE, or of standard input, as one print job to the printer share\n"
    "PRINTER (\\\\server\\printer or smb://server/printer), logged in as a guest. The\n"
    "printer must take raw plain text; the job is the text in UTF-8. FILE is read as\n"
    "the Print Text dialog opens files: UTF-16LE, UTF-8, or one character per byte.";

const char kExitStatus[] = "exit status: 0 the job was sent, 1 it was not (or FILE could not be read), 2 usage error.";

// Standard input is decoded the same way as a file's bytes, through TextFromFileBytes. It gives
// nullopt only when stdin cannot be opened.
std::optional<QString> ReadStandardInput() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return TextFromFileBytes(in.readAll());
}

}  // namespace

int RunPrintCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    CommandOptions command("print", {"corvinet print PRINTER [FILE]"}, kAbout, kExitStatus);
    // When Parse returns a value, the command ends with that exit code and nothing is printed.
    if (const std::optional<int> done = command.Parse(args, out, err)) {
        return *done;
    }
    const QStringList positional = command.Positional();
    if (positional.isEmpty() || positional.size() > 2) {
        return command.UsageError(err, "takes a printer and at most one file");
    }
    // Standard input is read when there is no second argument or the second argument is "-". So
    // `print P` and `print P -` read stdin, and `print P a.txt` loads a.txt.
    const bool fromInput = positional.size() == 1 || positional[1] == "-";
    const std::optional<QString> text = fromInput ? ReadStandardInput() : LoadTextFile(positional[1]);
    // A file that fails to load and a stdin that fails to open give the same message and
    // kExitFailed.
    if (!text) {
        err << "Can not open the file!\n";
        return kExitFailed;
    }
    switch (PrintText(positional[0], *text)) {
        case PrinterShare::Result::Printed:
            return kExitOk;
        case PrinterShare::Result::NotOpened:
            err << kCannotOpenPrinter << "\n";
            return kExitFailed;
        case PrinterShare::Result::WriteFailed:
            err << kJobNotCompleted << "\n";
            return kExitFailed;
    }
    // Reached only by a result value outside the three cases above.
    return kExitFailed;
}
