#pragma once
// An import add-in's form as the job manager opens it, on the host grid of
// D:\Marbrin\Jobs.mdb: the processor time of ErpImport alone. The Dornik
// and Selvath benchmarks share it.
#include <cstdio>
#include <functional>
#include <memory>

#include <QString>

#include "bench/BenchTiming.h"
#include "host/HostData.h"
#include "host/HostGrid.h"
#include "lib/IFace.h"
#include "platform/dao/Dao.h"
#include "platform/ui/Grid.h"

namespace bench {

// Form is the add-in's frmErp; jobDatabase its module's kept connection;
// the form must list `rows` rows once loaded.
template <class Form>
double TimedErpImport(int rows, dao::DatabasePtr& (*jobDatabase)(), const std::function<void(host::HostGrid&)>& prepare = {}) {
    auto hostDb = dao::DBEngine().OpenDatabase(QStringLiteral("D:\\Marbrin\\Jobs.mdb"));
    auto grid = host::HostGrid::Open(hostDb, host::ReadGridLayout(QStringLiteral("D:\\Marbrin\\Marbrin.ini")));
    if (prepare) prepare(*grid);
    addin::State& s = addin::AddInState();
    s.IniFile = QStringLiteral("D:\\Marbrin\\Marbrin.ini");
    s.SSDBGrid = rt::Variant(rt::ObjectPtr(grid));
    s.Data = rt::Variant(rt::ObjectPtr(std::make_shared<host::HostData>(grid, QStringLiteral("D:\\Marbrin\\Jobs.mdb"))));
    Form f;
    f.Load();
    if (f.SSDBGrid1->Rows() != rows) std::printf("%d rows listed\n", f.SSDBGrid1->Rows());
    const double ms = CpuMs([&] {
        if (!f.ErpImport()) std::printf("ErpImport failed\n");
    });
    f.Unload();
    addin::AddInState() = addin::State();
    grid.reset();
    hostDb->Close();
    if (jobDatabase()) jobDatabase()->Close();
    jobDatabase().reset();
    return ms;
}

// A job database made outside the layer, opened once through it: its
// journal mode and text indexes become the suite's, so that the plain side
// works on the same kind of file as ours.
inline void AsTheSuiteKeepsIt(const QString& hostFile) {
    dao::DBEngine().OpenDatabase(hostFile)->Close();
    dao::CloseIdleConnections();
}

} // namespace bench
