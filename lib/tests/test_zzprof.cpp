/*
 * Times library calls used at start-up and on database access, printing the mean cost of each. The
 * test writes a host ini holding OpenRecordsetOptions and points mdlProperties at it before
 * anything reads it. It then builds a SQLite job database from the schema script under
 * NCSUITE_SOURCE_DIR, with one MACHINE row and one NCDATA row. Lookups, option reads, machine XML
 * loading, macro expansion, opening a database and parameterised forward-only recordsets are each
 * run ten thousand times.
 */
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include "lib/clsFso.h"
#include "lib/clsLocalCalls.h"
#include "lib/mdlProperties.h"
#include <sqlite3.h>
#include <QFile>
#include "platform/dao/Dao.h"
#include "platform/testkit/TestKit.h"
#include <functional>
// nsecsElapsed()/1e7 divides the total by the 10000 runs and by 1000, giving microseconds per
// call: 25,000,000 ns in all prints 2.50 us.
static void T(const char* n, const std::function<void()>& f) { QElapsedTimer t; t.start(); for (int i=0;i<10000;++i) f(); printf("%-30s %8.2f us\n", n, t.nsecsElapsed()/1e7); }
TEST(P, X) {
  testkit::TempDir dir;
  QString ini = dir.Write("host.ini", "[MARBRIN]\r\nOpenRecordsetOptions=512\r\n");
  mdlProperties::SetHostIniFile(ini);
  QString db = dir.File("j.db");
  { QFile f(QString(qgetenv("NCSUITE_SOURCE_DIR")) + "/host/jobdb.sql"); f.open(QIODevice::ReadOnly); auto x = dao::DBEngine().CreateDatabase(db); sqlite3_exec(x->Handle(), f.readAll().constData(), 0,0,0); x->Execute("INSERT INTO MACHINE (Machine) VALUES ('M1')"); x->Execute("INSERT INTO NCDATA (Filename) VALUES ('A100')"); x->Close(); }
  T("FileExists", [&]{ mdlProperties::GetFso().FileExists(db); });
  T("GetOpenRecordsetOptions", [&]{ mdlProperties::GetOpenRecordsetOptions(); });
  T("MachineXml", [&]{ clsLocalCalls c; c.SetSection("M1_LocalCalls"); c.Load(mdlProperties::GetMachineXmlFile()); });
  T("ExpandPathMacros", [&]{ mdlProperties::ExpandPathMacros("/tmp/x/Jobs"); });
  T("Open+Close", [&]{ dao::DBEngine().OpenDatabase(db)->Close(); });
  // One connection is reused by both recordset timings, so they measure only the query and its
  // close, not the open that the Open+Close timing includes.
  auto d = dao::DBEngine().OpenDatabase(db);
  T("OpenRecordset NCDATA", [&]{ auto rs = d->OpenRecordset("SELECT * FROM NCDATA WHERE filename = ?", {QString("A100")}, dao::dbOpenForwardOnly, 512); rs->Close(); });
  T("OpenRecordset MACHINE", [&]{ auto rs = d->OpenRecordset("SELECT * FROM MACHINE WHERE Machine = ?", {QString("M1")}, dao::dbOpenForwardOnly, 512); rs->Close(); });
}
