-- Customer database of the support case add-in on SQL Server.
CREATE TABLE dbo.Kunden (
  Code int NOT NULL PRIMARY KEY,
  Name varchar(255) NULL,
  Firma1 varchar(255) NULL,
  Firma2 varchar(255) NULL,
  Plz varchar(255) NULL,
  Ort varchar(255) NULL,
  Telefon varchar(255) NULL
);
CREATE TABLE dbo.KAnsprechp (
  KAnsprechpCode int NOT NULL PRIMARY KEY,
  KundenCode int NULL REFERENCES dbo.Kunden (Code),
  Name varchar(255) NULL,
  Vorname varchar(255) NULL,
  Telefon varchar(255) NULL,
  [E-Mail] varchar(255) NULL
);
CREATE INDEX KAnsprechpKunde ON dbo.KAnsprechp (KundenCode);
