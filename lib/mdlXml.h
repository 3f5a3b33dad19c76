#pragma once
// XML table files: root Tables (text "Tables"), one Table per section (its
// first text is the section name), one Row per record, one element per field.
// Progams.xml, AddIns.xml and Machine.xml are kept in this form.
#include <QByteArray>
#include <QString>

#include "platform/rt/Variant.h"

class clsRecordCollection;

namespace mdlXml {

// Replaces the table `section` of the file by the records of the collection
// (appended as the last table) and keeps everything else of the file. True
// when the file was saved. An empty section gives false at once. A file that
// is not well-formed, or whose root is not the table root, is refused and
// left as it is (error box). The file is replaced through a temporary file;
// when another program changes it while we write, the write starts over.
//
// expectedState, when given, is the table's state as a read gave it
// (XmlReadTable's tableState): the write is refused (error 75, error box,
// file unchanged) when the table in the file is no longer in that state,
// i.e. another program changed it since. newState then receives the state
// of the table as written, for the next write of the same records.
bool XmlWriteTable(const QString& sFile, const QString& sSection, const clsRecordCollection& oCollection,
                   const QByteArray* expectedState = nullptr, QByteArray* newState = nullptr);

// Adds a record per element of the table `section` to the collection. False
// without a message for a missing file, a file that does not parse, a missing
// root or table; an unknown field name or a field text that does not convert
// ends the read with the error box (records read before it stay).
//
// tableState, when given, receives the state of the table as it was read: a
// digest of its rows' field names and texts as a reader finds them (the same
// for a missing file and a missing table; empty when the file could not be
// read), for XmlWriteTable's expectedState.
bool XmlReadTable(const QString& sFile, const QString& sSection, clsRecordCollection& oCollection,
                  QByteArray* tableState = nullptr);

// Field value to text: numbers in general form with "." as decimal separator,
// dates "mm-dd-yyyy hh:nn:ss", Booleans "1"/"0", text unchanged.
QString XmlValueToText(const rt::Variant& value);
// Text to a value of the sample's type: numbers by leading-number
// conversion, dates in the writer's pattern first and then the general
// conversion, Booleans from True/False or a number; text unchanged.
rt::Variant XmlTextToValue(const rt::Variant& sample, const QString& text);

} // namespace mdlXml
