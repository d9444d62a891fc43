// Backs up and writes a save over and over, as the editor's write button
// does, until it is killed (by killwrites.sh):
//   killwriter FOLDER PROGRESS
// Each round copies FOLDER/robna01.dat to robna01.BAK, fills the image with
// the round's byte and writes it back; PROGRESS gets a line as it starts
// and after every round.
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "components/qelbkup.h"
#include "components/qelfileio.h"

namespace {

void Note(QFile& progress, const QByteArray& line) {
    progress.write(line + '\n');
    progress.flush();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) return 2;
    const QString save = QDir(args[1]).filePath(QStringLiteral("robna01.dat"));
    QFile progress(args[2]);
    if (!progress.open(QIODevice::Append)) return 2;
    TQelFileDump dump;
    dump.SetFileName(save);
    if (!dump.LoadFile()) return 3;
    Note(progress, "start");
    for (int round = 1;; ++round) {
        TQelBackUpFile backUp;
        backUp.SetOrgFileName(save);
        if (!backUp.BackUp()) return 4;
        const int value = 1 + round % 250;
        for (std::int32_t i = 0; i < dump.GetSize(); ++i) dump.SetByte(value, i);
        if (!dump.SaveFile()) return 5;
        Note(progress, "round " + QByteArray::number(round));
    }
}
