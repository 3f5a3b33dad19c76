-- The rights database. Text columns ignore letter case, as Jet compares
-- text. Removing a group removes its users, rights and relations; renaming
-- or removing an action carries its rights and relations along.
CREATE TABLE Category (
    CategoryName VARCHAR(255) COLLATE NOCASE NOT NULL PRIMARY KEY,
    Sort         INTEGER
);

CREATE TABLE Action (
    ActionName      VARCHAR(255) COLLATE NOCASE NOT NULL PRIMARY KEY,
    ActionRightType SMALLINT,
    CategoryName    VARCHAR(255) COLLATE NOCASE,
    Sort            INTEGER
);

CREATE TABLE [Group] (
    GroupName VARCHAR(255) COLLATE NOCASE NOT NULL PRIMARY KEY
);

CREATE TABLE GroupUsers (
    GroupName    VARCHAR(255) COLLATE NOCASE NOT NULL REFERENCES [Group] (GroupName) ON UPDATE CASCADE ON DELETE CASCADE,
    UserName     VARCHAR(255) COLLATE NOCASE NOT NULL,
    UserPassword VARCHAR(255),
    PRIMARY KEY (GroupName, UserName)
);

CREATE TABLE GroupRights (
    GroupName   VARCHAR(255) COLLATE NOCASE NOT NULL REFERENCES [Group] (GroupName) ON UPDATE CASCADE ON DELETE CASCADE,
    ActionName  VARCHAR(255) COLLATE NOCASE NOT NULL REFERENCES Action (ActionName) ON UPDATE CASCADE ON DELETE CASCADE,
    ActionRight SMALLINT,
    PRIMARY KEY (GroupName, ActionName)
);

CREATE TABLE GroupRightsRelations (
    GroupName       VARCHAR(255) COLLATE NOCASE NOT NULL REFERENCES [Group] (GroupName) ON UPDATE CASCADE ON DELETE CASCADE,
    ActionName      VARCHAR(255) COLLATE NOCASE NOT NULL REFERENCES Action (ActionName) ON UPDATE CASCADE ON DELETE CASCADE,
    GroupNameAction VARCHAR(255) COLLATE NOCASE NOT NULL,
    PRIMARY KEY (GroupName, ActionName, GroupNameAction)
);
