#pragma once
// The program-type table: the contract between the launcher and the
// application links. For each program type its key text, the default record
// used when a launch key is not configured, the opener(s) that receive a
// launch and the detector that the configuration window's import calls. A
// link that is not built leaves its opener or detector empty; a launch that
// reaches an empty opener ends in Main's error box.
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "launcher/clsProgram.h"

namespace launcher {

// The openers' forms, as the links define them: the program record first,
// then the launch fields the row hands on.
using DocumentOpener = std::function<bool(clsProgram& program, const QString& document)>;
using DocumentArgumentOpener = std::function<bool(clsProgram& program, const QString& document, const QString& argument)>;
using ComponentsOpener =
    std::function<bool(clsProgram& program, const QString& document, const QString& field3, const QString& field4)>;
using SolidWorksDocumentOpener = std::function<bool(clsProgram& program, const QString& document, int16_t field2,
                                                    const QString& field3, int16_t field4, const QString& field5)>;
using Detector = std::function<void(clsPrograms& programs)>;

// How a row hands the launch fields to its openers.
enum class Dispatch {
    DocumentArgument, // opener(program, field 1, field 2)
    Document,         // opener(program, field 1)
    SolidWorks,       // field 2 "Add": add(program, 1, 3, 4); else open(program, 1, #2, 3, #4, 5)
    TopSolid,         // field 2 "Add": add(...); "Import": import(...); else open(program, 1)
};

struct ProgramType {
    QString keyText;
    bool hasDefaultRecord = false;
    QString defaultClassName; // the default record's ClassName
    Dispatch dispatch = Dispatch::Document;
    // The openers' names, for the message when one is missing.
    QString openerName, addName, importName;
    DocumentArgumentOpener openDocumentArgument;
    DocumentOpener openDocument;
    SolidWorksDocumentOpener openSolidWorks;
    ComponentsOpener add;
    ComponentsOpener import;
    int detectorOrder = 0; // 1.. in import order; 0 = no detector
    QString detectorName;
    Detector detect;
};

class ProgramTypeTable {
public:
    ProgramTypeTable(); // the ten rows, no links set
    // The row whose key text equals the text without regard to case; null for none.
    ProgramType* Find(const QString& keyText);
    const std::vector<ProgramType>& Rows() const { return rows_; }
    // The default record of a key, or null when the key has none.
    std::shared_ptr<clsProgram> DefaultRecord(const QString& key);
    // The rows with a detector, in import order (rows sharing a detector once).
    std::vector<const ProgramType*> Detectors() const;

private:
    std::vector<ProgramType> rows_;
};

// The program's table; the links set their openers and detectors into it.
ProgramTypeTable& ProgramTypes();
// Back to the rows without links (tests).
void ResetProgramTypes();

} // namespace launcher
