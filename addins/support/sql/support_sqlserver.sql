-- Support database of the support case add-in on SQL Server (the server's
-- default collation compares text without regard to case).
CREATE TABLE dbo.Users (
  Username varchar(255) NULL,
  Email varchar(255) NULL,
  Firstname varchar(255) NULL,
  Surname varchar(255) NULL
);
CREATE TABLE dbo.TimeTable (
  Filename varchar(255) NOT NULL,
  Username varchar(255) NOT NULL,
  Minutes int NULL,
  EditDate datetime NULL,
  CONSTRAINT UQ_TimeTable_Filename_Username UNIQUE (Filename, Username)
);
CREATE TABLE dbo.Modul (
  Modul varchar(255) NULL,
  PPID int NULL,
  PostProcessor varchar(255) NULL,
  Description varchar(255) NULL,
  Producer varchar(255) NULL
);
CREATE TABLE dbo.Torvo (Name varchar(255) NOT NULL);
CREATE TABLE dbo.OperatingSystem (Name varchar(255) NOT NULL);
CREATE TABLE dbo.Marbrin (Name varchar(255) NOT NULL);
CREATE TABLE dbo.Dnc (Name varchar(255) NOT NULL);
