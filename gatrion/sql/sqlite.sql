-- Account table of the certification service, SQLite (the embedded default,
-- read through the SQLite ODBC driver). The service reads it with
--   SELECT id, passwd FROM DB_Battle_Event WHERE id = <the account, bound>
-- and compares the password itself, byte for byte. Names are unique and
-- compared without regard to ASCII case (NOCASE folds A-Z only, so the bytes
-- of Korean names in code page 949 are never folded). Passwords longer than
-- 15 bytes never log in.
--
-- Write-ahead logging lets an operator's tool change accounts while the
-- service reads them, and makes each of the service's lookups cheaper (a read
-- neither locks the whole file nor looks for a hot journal). The setting
-- stays with the file, and the service then needs write access to its directory.
PRAGMA journal_mode = WAL;

-- Without a rowid the table is kept in the order of its names: a lookup
-- reads one tree, not the index of names and then the table.
CREATE TABLE IF NOT EXISTS DB_Battle_Event (
  id     TEXT NOT NULL COLLATE NOCASE,
  passwd TEXT NOT NULL,
  CONSTRAINT DB_Battle_Event_id PRIMARY KEY (id)
) WITHOUT ROWID;
