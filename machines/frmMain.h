#pragma once
// Ulvenor's one window: the machines of the registry and of the job database
// in one tree by module and version, the node operations that record the
// user's decisions on the nodes, and the run that writes them to MACHINE.
#include <QString>
#include <QTimer>
#include <memory>

#include "machines/mdlMachine.h"
#include "platform/ui/Form.h"

class clsPicClip;

namespace ui {
class DockStudio;
class DsCommand;
class ImageList;
class PictureClip;
class SSNode;
class SSTree;
} // namespace ui

namespace machines {

// Version node flags.
enum NodeFlag : int { flagReg = 1, flagDb = 2, flagSufix = 4, flagMerge1 = 8, flagMerge2 = 16 };

// Text helpers of the tree.
QString FixedWidth(const QString& text, int width);
QString VersionFormat(const QString& text);
QString KeyLastPart(const QString& text);

class frmMain : public ui::Form {
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    ui::DockStudio* DockStudio1 = nullptr;
    ui::SSTree* TreeView1 = nullptr;
    ui::ImageList* ImageList1 = nullptr;
    ui::PictureClip* PictureClip1 = nullptr;
    QTimer* Timer1 = nullptr;

    void DataLoad(bool& reread, const QString& filter);
    void NodesSufix(bool keep);
    int NodesCount() const;
    void StatusSet(const QString& text);
    bool NodeExists(const QString& key) const;
    static QString NodeKeyPart(const ui::SSNode& node);
    void NodesExpanded();
    void NodesRemove();
    void NodesMerge(bool all);
    void Run();
    void ProgressInit(int maximum);
    void ProgressStep(const QString& text, int value);
    // Availability of the popup's commands for the selected node.
    void CommandShowPopup();
    void CommandClick(const QString& key);

    mdlMachine::MachineDic& Machines() { return dic_; }
    // The backup name of a database file at a time (yyyymmdd_hhnnss).
    static QString BackupName(const QString& dbName, const QDateTime& at);
    // The database copied under the backup name: one read snapshot, checked
    // for its size, replacing the target only when whole; false after the
    // error box.
    static bool BackupDatabase(const QString& dbName, const QString& target);

protected:
    void Form_Load() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;

private:
    bool CommandBarLoad();
    void Timer1_Timer();
    void onCommandChange(ui::DsCommand* cmd);
    void onTreeMouseDown(int button);
    void fitTree();

    mdlMachine::MachineDic dic_;
    mdlMachine::VersionCache cache_;
    bool haveDic_ = false;
    bool resetLayout_ = false;
    QString layoutPath_;
    std::unique_ptr<clsPicClip> pic_;
};

} // namespace machines
