-- Account table of the certification service, PostgreSQL (through the
-- odbc-postgresql driver). The service reads it with
--   SELECT id, passwd FROM DB_Battle_Event WHERE id = <the account, bound>
-- and compares the password itself, byte for byte.
--
-- Names are unique and compared without regard to ASCII case: the column is
-- citext, whose folding follows the database's character type. Create the
-- database with the C locale so that only A-Z fold, and with SQL_ASCII so
-- that names in code page 949 are kept as the bytes the game servers send:
--   CREATE DATABASE vardune ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0;
-- The data source must then keep the client encoding at SQL_ASCII too (in
-- odbc.ini: ConnSettings=SET client_encoding TO 'SQL_ASCII'); the driver
-- otherwise announces UTF8 and the server refuses such a name's bytes.
-- citext is a trusted extension: the database's owner may create it.
CREATE EXTENSION IF NOT EXISTS citext;

CREATE TABLE IF NOT EXISTS DB_Battle_Event (
  id     citext NOT NULL,
  passwd text   NOT NULL,
  CONSTRAINT DB_Battle_Event_id UNIQUE (id)
);
