-- Account table of the certification service, SQLite (the embedded default,
-- read through the SQLite ODBC driver). The service reads it with
--   SELECT id, passwd FROM DB_Battle_Event WHERE id = <the account, bound>
-- and compares the password itself, byte for byte. Names are unique and
-- compared without regard to ASCII case (NOCASE folds A-Z only, so the bytes
-- of Korean names in code page 949 are never folded). Passwords longer than
-- 15 bytes never log in.
CREATE TABLE IF NOT EXISTS DB_Battle_Event (
  id     TEXT NOT NULL COLLATE NOCASE,
  passwd TEXT NOT NULL,
  CONSTRAINT DB_Battle_Event_id UNIQUE (id)
);
