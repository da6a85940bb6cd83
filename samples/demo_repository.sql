-- Rows of the demo repository: the three login groups on both sides, the
-- privilege type the access checks read, and one administrator (scott,
-- without a repository password).
INSERT INTO RPGROUP (ID, NAME) VALUES (1, 'Designers');
INSERT INTO RPGROUP (ID, NAME) VALUES (2, 'Administrators');
INSERT INTO RPGROUP (ID, NAME) VALUES (3, 'Professionals');
INSERT INTO RPUSER (ID, NAME, RPPASSWD, DESCRIPTION) VALUES (1, 'scott', NULL, 'Demo administrator');
INSERT INTO RPGROUPRPUSER (PID, CID) VALUES (2, 1);

INSERT INTO KVRPGROUPS (ID, NAME, DESCRIPTION) VALUES ('G1', 'Designers', 'Design reports');
INSERT INTO KVRPGROUPS (ID, NAME, DESCRIPTION) VALUES ('G2', 'Administrators', 'Manage the repository');
INSERT INTO KVRPGROUPS (ID, NAME, DESCRIPTION) VALUES ('G3', 'Professionals', 'Run reports');
INSERT INTO KVRPUSERS (ID, NAME, DESCRIPTION, FULLNAME) VALUES ('U1', 'scott', 'Demo administrator', 'Scott');
INSERT INTO KVRPUSERGROUPS (UMUSERID, UMUSERGROUPID) VALUES ('U1', 'G2');
INSERT INTO KVRPPRIVILEGETYPES (ID, NAME) VALUES ('P1', 'Read_Execute');
