-- The job manager's job database: one row per job in DATA, Electrode, Extra
-- and Nest (keyed by Filename), the job record NCDATA as an updatable view
-- over them, the machines, the SAP confirmation rows and the PDM transfer rows.
-- Text columns ignore letter case (COLLATE NOCASE), as Jet compares text;
-- dates are stored as text 'yyyy-mm-dd hh:nn:ss'. Column order is the order
-- of SELECT * and matters to the readers.

CREATE TABLE DATA (
    Filename          VARCHAR(255) COLLATE NOCASE NOT NULL PRIMARY KEY,
    ProgramNumber     VARCHAR(255) COLLATE NOCASE,
    Machine           VARCHAR(100) COLLATE NOCASE,
    Machineset        VARCHAR(255) COLLATE NOCASE,
    MachinesetMax     VARCHAR(255) COLLATE NOCASE,
    DataType          SMALLINT,
    Name              VARCHAR(255) COLLATE NOCASE,
    Author            VARCHAR(255) COLLATE NOCASE,
    Programmer        VARCHAR(255) COLLATE NOCASE,
    CreateDate        DATETIME,
    LastEditDate      DATETIME,
    DNCDATE           DATETIME,
    DncTime           DATETIME,
    DataArchive       SMALLINT,
    DataComment       LONGTEXT COLLATE NOCASE,
    Released          SMALLINT,
    Version           SMALLINT,
    OrderNumber       VARCHAR(255) COLLATE NOCASE,
    PartNumber        VARCHAR(255) COLLATE NOCASE,
    Adresstext        VARCHAR(255) COLLATE NOCASE,
    Material          VARCHAR(255) COLLATE NOCASE,
    Materialthickness DOUBLE,
    MaterialFormat    VARCHAR(255) COLLATE NOCASE,
    DrawingNumber     VARCHAR(255) COLLATE NOCASE,
    DrawingDate       DATETIME,
    ProjectName       VARCHAR(255) COLLATE NOCASE,
    ProjectNumber     VARCHAR(255) COLLATE NOCASE,
    Quantity          INTEGER,
    ValidUntil        DATETIME,
    ORDAT_SEQUENCE    INTEGER
);
CREATE INDEX DATA_ProgramNumber ON DATA (ProgramNumber);
CREATE INDEX DATA_Machine ON DATA (Machine);
-- importers refuse an order they imported before by its number
CREATE INDEX DATA_OrderNumber ON DATA (OrderNumber);

CREATE TABLE Electrode (
    Filename           VARCHAR(255) COLLATE NOCASE NOT NULL PRIMARY KEY REFERENCES DATA (Filename) ON DELETE CASCADE ON UPDATE CASCADE,
    ElecRefFilename    VARCHAR(255) COLLATE NOCASE,
    ElecId             VARCHAR(255) COLLATE NOCASE,
    ElecPosition       VARCHAR(255) COLLATE NOCASE,
    ElecDepth          VARCHAR(255) COLLATE NOCASE,
    ElecNegOffset      VARCHAR(255) COLLATE NOCASE,
    ElecMeasuredata    VARCHAR(255) COLLATE NOCASE,
    ElecDimension      VARCHAR(255) COLLATE NOCASE,
    ElecHoldername     VARCHAR(255) COLLATE NOCASE,
    ElecProgram        VARCHAR(255) COLLATE NOCASE,
    ElecFamily         VARCHAR(255) COLLATE NOCASE,
    ElecMaterial       VARCHAR(255) COLLATE NOCASE,
    ElecShape          VARCHAR(255) COLLATE NOCASE,
    ElecType           VARCHAR(255) COLLATE NOCASE,
    ElecQuality        VARCHAR(255) COLLATE NOCASE,
    ElecPriorityPart   VARCHAR(255) COLLATE NOCASE,
    ElecPriority       VARCHAR(255) COLLATE NOCASE,
    ElecVirtualName    VARCHAR(255) COLLATE NOCASE,
    ElecStartPlane     VARCHAR(255) COLLATE NOCASE,
    ElecEndPlane       VARCHAR(255) COLLATE NOCASE,
    ElecStartEndHeight VARCHAR(255) COLLATE NOCASE,
    ElecTranslMode     VARCHAR(255) COLLATE NOCASE,
    ElecFurtherPos     VARCHAR(255) COLLATE NOCASE
);
CREATE TABLE Extra (
    Filename  VARCHAR(255) COLLATE NOCASE NOT NULL PRIMARY KEY REFERENCES DATA (Filename) ON DELETE CASCADE ON UPDATE CASCADE,
    Integer01 INTEGER,
    Integer02 SMALLINT,
    Text01    VARCHAR(255) COLLATE NOCASE,
    Text02    VARCHAR(255) COLLATE NOCASE,
    Text03    VARCHAR(255) COLLATE NOCASE,
    Text04    VARCHAR(255) COLLATE NOCASE,
    Text05    VARCHAR(255) COLLATE NOCASE,
    Text06    VARCHAR(255) COLLATE NOCASE,
    Text07    VARCHAR(255) COLLATE NOCASE,
    Text08    VARCHAR(255) COLLATE NOCASE,
    Text09    VARCHAR(255) COLLATE NOCASE,
    Text10    VARCHAR(255) COLLATE NOCASE,
    Memo01    LONGTEXT COLLATE NOCASE
);
CREATE TABLE Nest (
    Filename         VARCHAR(255) COLLATE NOCASE NOT NULL PRIMARY KEY REFERENCES DATA (Filename) ON DELETE CASCADE ON UPDATE CASCADE,
    NestComment      LONGTEXT COLLATE NOCASE,
    NestStatus       SMALLINT,
    NestMode         SMALLINT,
    NestRotation     DOUBLE,
    NestOffset       DOUBLE,
    NestPartDistance DOUBLE
);

CREATE TABLE MACHINE (
    Machine                  VARCHAR(100) COLLATE NOCASE NOT NULL PRIMARY KEY,
    DirectoryType            SMALLINT,
    Machineextra01           SMALLINT,
    Machineextra02           SMALLINT,
    Machineextra03           SMALLINT,
    Machineextra04           SMALLINT,
    TorvoCall                LONGTEXT COLLATE NOCASE,
    TorvoDirectory           VARCHAR(255) COLLATE NOCASE,
    TorvoFileExtension       VARCHAR(255) COLLATE NOCASE,
    TorvoBakFileExtension    VARCHAR(255) COLLATE NOCASE,
    TorvoRefFileExtension    VARCHAR(255) COLLATE NOCASE,
    TorvoRefBakFileExtension VARCHAR(255) COLLATE NOCASE,
    NcDirectory              VARCHAR(255) COLLATE NOCASE,
    NcFileExtension          VARCHAR(255) COLLATE NOCASE,
    SetFileExtension         VARCHAR(255) COLLATE NOCASE,
    DatFileExtension         VARCHAR(255) COLLATE NOCASE,
    NestFileExtension        VARCHAR(255) COLLATE NOCASE,
    OptNcDirectory           VARCHAR(255) COLLATE NOCASE,
    OptNcFileExtension       VARCHAR(255) COLLATE NOCASE,
    DncCall                  LONGTEXT COLLATE NOCASE,
    TemplateFile             VARCHAR(255) COLLATE NOCASE,
    NCExportDirectory        VARCHAR(255) COLLATE NOCASE,
    NCExportFileExtensions   VARCHAR(255) COLLATE NOCASE,
    ExportDirectory          VARCHAR(255) COLLATE NOCASE,
    DfltNestGap              VARCHAR(255) COLLATE NOCASE
);

CREATE TABLE Status (
    RNR     VARCHAR(255) COLLATE NOCASE,
    [Date]  DATETIME,
    Status  SMALLINT,
    Kennung VARCHAR(255) COLLATE NOCASE
);
CREATE INDEX Status_RNR ON Status (RNR);

CREATE TABLE transfer (
    GruppeID          INTEGER,
    PDMID             VARCHAR(255) COLLATE NOCASE,
    Objekt            VARCHAR(255) COLLATE NOCASE,
    Version           VARCHAR(255) COLLATE NOCASE,
    Modus             SMALLINT,
    Name              VARCHAR(255) COLLATE NOCASE,
    GruppeUebertragen SMALLINT,
    MarbrinID         VARCHAR(255) COLLATE NOCASE,
    DatumImport       DATETIME,
    TorvoKonturNummer INTEGER,
    TorvoKonturOben   VARCHAR(255) COLLATE NOCASE,
    TorvoKonturUnten  VARCHAR(255) COLLATE NOCASE,
    TorvoParameter    VARCHAR(255) COLLATE NOCASE,
    Stepdatei         VARCHAR(255) COLLATE NOCASE
);
CREATE INDEX transfer_Group ON transfer (GruppeID, Modus);

CREATE VIEW NCDATA AS SELECT
    d.Filename,
    d.ProgramNumber,
    d.Machine,
    d.Machineset,
    d.MachinesetMax,
    d.DataType,
    d.Name,
    d.Author,
    d.Programmer,
    d.CreateDate,
    d.LastEditDate,
    d.DNCDATE,
    d.DncTime,
    d.DataArchive,
    d.DataComment,
    d.Released,
    d.Version,
    d.OrderNumber,
    d.PartNumber,
    d.Adresstext,
    d.Material,
    d.Materialthickness,
    d.MaterialFormat,
    d.DrawingNumber,
    d.DrawingDate,
    d.ProjectName,
    d.ProjectNumber,
    d.Quantity,
    d.ValidUntil,
    d.ORDAT_SEQUENCE,
    e.ElecRefFilename,
    e.ElecId,
    e.ElecPosition,
    e.ElecDepth,
    e.ElecNegOffset,
    e.ElecMeasuredata,
    e.ElecDimension,
    e.ElecHoldername,
    e.ElecProgram,
    e.ElecFamily,
    e.ElecMaterial,
    e.ElecShape,
    e.ElecType,
    e.ElecQuality,
    e.ElecPriorityPart,
    e.ElecPriority,
    e.ElecVirtualName,
    e.ElecStartPlane,
    e.ElecEndPlane,
    e.ElecStartEndHeight,
    e.ElecTranslMode,
    e.ElecFurtherPos,
    x.Integer01,
    x.Integer02,
    x.Text01,
    x.Text02,
    x.Text03,
    x.Text04,
    x.Text05,
    x.Text06,
    x.Text07,
    x.Text08,
    x.Text09,
    x.Text10,
    x.Memo01,
    n.NestComment,
    n.NestStatus,
    n.NestMode,
    n.NestRotation,
    n.NestOffset,
    n.NestPartDistance
FROM DATA d
    LEFT JOIN Electrode e ON e.Filename = d.Filename
    LEFT JOIN Extra x ON x.Filename = d.Filename
    LEFT JOIN Nest n ON n.Filename = d.Filename;

-- An insert makes the job's row in each of the four tables.
CREATE TRIGGER NCDATA_insert INSTEAD OF INSERT ON NCDATA BEGIN
    INSERT INTO DATA (Filename, ProgramNumber, Machine, Machineset, MachinesetMax, DataType, Name, Author, Programmer, CreateDate, LastEditDate, DNCDATE, DncTime, DataArchive, DataComment, Released, Version, OrderNumber, PartNumber, Adresstext, Material, Materialthickness, MaterialFormat, DrawingNumber, DrawingDate, ProjectName, ProjectNumber, Quantity, ValidUntil, ORDAT_SEQUENCE)
    VALUES (NEW.Filename, NEW.ProgramNumber, NEW.Machine, NEW.Machineset, NEW.MachinesetMax, NEW.DataType, NEW.Name, NEW.Author, NEW.Programmer, NEW.CreateDate, NEW.LastEditDate, NEW.DNCDATE, NEW.DncTime, NEW.DataArchive, NEW.DataComment, NEW.Released, NEW.Version, NEW.OrderNumber, NEW.PartNumber, NEW.Adresstext, NEW.Material, NEW.Materialthickness, NEW.MaterialFormat, NEW.DrawingNumber, NEW.DrawingDate, NEW.ProjectName, NEW.ProjectNumber, NEW.Quantity, NEW.ValidUntil, NEW.ORDAT_SEQUENCE);
    INSERT INTO Electrode (Filename, ElecRefFilename, ElecId, ElecPosition, ElecDepth, ElecNegOffset, ElecMeasuredata, ElecDimension, ElecHoldername, ElecProgram, ElecFamily, ElecMaterial, ElecShape, ElecType, ElecQuality, ElecPriorityPart, ElecPriority, ElecVirtualName, ElecStartPlane, ElecEndPlane, ElecStartEndHeight, ElecTranslMode, ElecFurtherPos)
    VALUES (NEW.Filename, NEW.ElecRefFilename, NEW.ElecId, NEW.ElecPosition, NEW.ElecDepth, NEW.ElecNegOffset, NEW.ElecMeasuredata, NEW.ElecDimension, NEW.ElecHoldername, NEW.ElecProgram, NEW.ElecFamily, NEW.ElecMaterial, NEW.ElecShape, NEW.ElecType, NEW.ElecQuality, NEW.ElecPriorityPart, NEW.ElecPriority, NEW.ElecVirtualName, NEW.ElecStartPlane, NEW.ElecEndPlane, NEW.ElecStartEndHeight, NEW.ElecTranslMode, NEW.ElecFurtherPos);
    INSERT INTO Extra (Filename, Integer01, Integer02, Text01, Text02, Text03, Text04, Text05, Text06, Text07, Text08, Text09, Text10, Memo01)
    VALUES (NEW.Filename, NEW.Integer01, NEW.Integer02, NEW.Text01, NEW.Text02, NEW.Text03, NEW.Text04, NEW.Text05, NEW.Text06, NEW.Text07, NEW.Text08, NEW.Text09, NEW.Text10, NEW.Memo01);
    INSERT INTO Nest (Filename, NestComment, NestStatus, NestMode, NestRotation, NestOffset, NestPartDistance)
    VALUES (NEW.Filename, NEW.NestComment, NEW.NestStatus, NEW.NestMode, NEW.NestRotation, NEW.NestOffset, NEW.NestPartDistance);
END;

-- An update makes missing side rows, renames the key through the cascade and
-- writes the columns of all four tables.
CREATE TRIGGER NCDATA_update INSTEAD OF UPDATE ON NCDATA BEGIN
    INSERT OR IGNORE INTO Electrode (Filename) VALUES (OLD.Filename);
    INSERT OR IGNORE INTO Extra (Filename) VALUES (OLD.Filename);
    INSERT OR IGNORE INTO Nest (Filename) VALUES (OLD.Filename);
    UPDATE DATA SET
        Filename = NEW.Filename,
        ProgramNumber = NEW.ProgramNumber,
        Machine = NEW.Machine,
        Machineset = NEW.Machineset,
        MachinesetMax = NEW.MachinesetMax,
        DataType = NEW.DataType,
        Name = NEW.Name,
        Author = NEW.Author,
        Programmer = NEW.Programmer,
        CreateDate = NEW.CreateDate,
        LastEditDate = NEW.LastEditDate,
        DNCDATE = NEW.DNCDATE,
        DncTime = NEW.DncTime,
        DataArchive = NEW.DataArchive,
        DataComment = NEW.DataComment,
        Released = NEW.Released,
        Version = NEW.Version,
        OrderNumber = NEW.OrderNumber,
        PartNumber = NEW.PartNumber,
        Adresstext = NEW.Adresstext,
        Material = NEW.Material,
        Materialthickness = NEW.Materialthickness,
        MaterialFormat = NEW.MaterialFormat,
        DrawingNumber = NEW.DrawingNumber,
        DrawingDate = NEW.DrawingDate,
        ProjectName = NEW.ProjectName,
        ProjectNumber = NEW.ProjectNumber,
        Quantity = NEW.Quantity,
        ValidUntil = NEW.ValidUntil,
        ORDAT_SEQUENCE = NEW.ORDAT_SEQUENCE
    WHERE Filename = OLD.Filename;
    UPDATE Electrode SET
        ElecRefFilename = NEW.ElecRefFilename,
        ElecId = NEW.ElecId,
        ElecPosition = NEW.ElecPosition,
        ElecDepth = NEW.ElecDepth,
        ElecNegOffset = NEW.ElecNegOffset,
        ElecMeasuredata = NEW.ElecMeasuredata,
        ElecDimension = NEW.ElecDimension,
        ElecHoldername = NEW.ElecHoldername,
        ElecProgram = NEW.ElecProgram,
        ElecFamily = NEW.ElecFamily,
        ElecMaterial = NEW.ElecMaterial,
        ElecShape = NEW.ElecShape,
        ElecType = NEW.ElecType,
        ElecQuality = NEW.ElecQuality,
        ElecPriorityPart = NEW.ElecPriorityPart,
        ElecPriority = NEW.ElecPriority,
        ElecVirtualName = NEW.ElecVirtualName,
        ElecStartPlane = NEW.ElecStartPlane,
        ElecEndPlane = NEW.ElecEndPlane,
        ElecStartEndHeight = NEW.ElecStartEndHeight,
        ElecTranslMode = NEW.ElecTranslMode,
        ElecFurtherPos = NEW.ElecFurtherPos
    WHERE Filename = NEW.Filename;
    UPDATE Extra SET
        Integer01 = NEW.Integer01,
        Integer02 = NEW.Integer02,
        Text01 = NEW.Text01,
        Text02 = NEW.Text02,
        Text03 = NEW.Text03,
        Text04 = NEW.Text04,
        Text05 = NEW.Text05,
        Text06 = NEW.Text06,
        Text07 = NEW.Text07,
        Text08 = NEW.Text08,
        Text09 = NEW.Text09,
        Text10 = NEW.Text10,
        Memo01 = NEW.Memo01
    WHERE Filename = NEW.Filename;
    UPDATE Nest SET
        NestComment = NEW.NestComment,
        NestStatus = NEW.NestStatus,
        NestMode = NEW.NestMode,
        NestRotation = NEW.NestRotation,
        NestOffset = NEW.NestOffset,
        NestPartDistance = NEW.NestPartDistance
    WHERE Filename = NEW.Filename;
END;

CREATE TRIGGER NCDATA_delete INSTEAD OF DELETE ON NCDATA BEGIN
    DELETE FROM Electrode WHERE Filename = OLD.Filename;
    DELETE FROM Extra WHERE Filename = OLD.Filename;
    DELETE FROM Nest WHERE Filename = OLD.Filename;
    DELETE FROM DATA WHERE Filename = OLD.Filename;
END;
