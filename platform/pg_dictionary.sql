-- Dictionary views for PostgreSQL data sources.
--
-- The report server and the connector read the database's dictionary through
-- USER_CATALOG, ALL_CATALOG, USER_OBJECTS, ALL_OBJECTS, USER_ARGUMENTS,
-- ALL_ARGUMENTS, ALL_TAB_COLUMNS, ALL_CONSTRAINTS, ALL_CONS_COLUMNS and DUAL.
-- Install them once per database, as a user who may create a schema:
--
--   psql -h HOST -p PORT -d DBNAME -f platform/pg_dictionary.sql
--
-- Sessions opened through the engine layer add the schema vexo_dict to their
-- search path. Owners are schemas: a login's own objects (USER_*) are those
-- of the schema named like the login. Names written in lower case (the form
-- unquoted names take) are shown in upper case; other names as they are.
-- Type words follow the engine layer's type table (platform/type_map.cpp).
-- Running the script again replaces the views.

CREATE SCHEMA IF NOT EXISTS vexo_dict;
GRANT USAGE ON SCHEMA vexo_dict TO PUBLIC;

CREATE OR REPLACE FUNCTION vexo_dict.fold(n text) RETURNS varchar(128)
LANGUAGE sql IMMUTABLE AS $$
  SELECT CAST(CASE WHEN n = lower(n) THEN upper(n) ELSE n END AS varchar(128))
$$;

-- varchar, text, name, bool: VARCHAR2; bpchar, char: CHAR; integers and
-- numeric: NUMBER; float4, float8: FLOAT; date and timestamps: DATE.
CREATE OR REPLACE FUNCTION vexo_dict.type_word(t oid) RETURNS varchar(30)
LANGUAGE sql IMMUTABLE AS $$
  SELECT CAST(CASE
    WHEN t IN (1042, 18) THEN 'CHAR'
    WHEN t IN (20, 21, 23, 26, 1700) THEN 'NUMBER'
    WHEN t IN (700, 701) THEN 'FLOAT'
    WHEN t IN (1082, 1114, 1184) THEN 'DATE'
    ELSE 'VARCHAR2' END AS varchar(30))
$$;

CREATE OR REPLACE FUNCTION vexo_dict.type_length(t oid, m integer) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN t IN (20, 21, 23, 26, 1700, 700, 701) THEN 22
    WHEN t IN (1082, 1114, 1184) THEN 7
    WHEN t = 18 THEN 1
    WHEN t IN (1042, 1043) AND m > 4 THEN m - 4
    WHEN t = 1042 THEN 1
    WHEN t = 19 THEN 128
    WHEN t = 16 THEN 5
    ELSE 4000 END
$$;

CREATE OR REPLACE FUNCTION vexo_dict.type_precision(t oid, m integer) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN t IN (21, 23) THEN 10
    WHEN t IN (20, 26) THEN 19
    WHEN t = 1700 AND m >= 4 THEN ((m - 4) >> 16) & 65535
    ELSE NULL END
$$;

CREATE OR REPLACE FUNCTION vexo_dict.type_scale(t oid, m integer) RETURNS integer
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN t IN (20, 21, 23, 26) THEN 0
    WHEN t = 1700 AND m >= 4 THEN (m - 4) & 65535
    ELSE NULL END
$$;

-- Schemas that hold no user objects.
CREATE OR REPLACE FUNCTION vexo_dict.user_schema(s name) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT s NOT IN ('pg_catalog', 'information_schema', 'vexo_dict')
     AND s::text NOT LIKE 'pg\_toast%' AND s::text NOT LIKE 'pg\_temp%'
$$;

CREATE OR REPLACE VIEW vexo_dict.dual AS
  SELECT CAST('X' AS varchar(1)) AS dummy;

CREATE OR REPLACE VIEW vexo_dict.all_objects AS
  SELECT vexo_dict.fold(n.nspname) AS owner, vexo_dict.fold(c.relname) AS object_name,
         CAST(CASE WHEN c.relkind IN ('v', 'm') THEN 'VIEW' ELSE 'TABLE' END AS varchar(23)) AS object_type,
         CAST('VALID' AS varchar(7)) AS status
  FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') AND vexo_dict.user_schema(n.nspname)
    AND has_table_privilege(c.oid, 'SELECT')
  UNION ALL
  SELECT vexo_dict.fold(n.nspname), vexo_dict.fold(p.proname),
         CAST(CASE p.prokind WHEN 'p' THEN 'PROCEDURE' ELSE 'FUNCTION' END AS varchar(23)),
         CAST('VALID' AS varchar(7))
  FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
  WHERE p.prokind IN ('p', 'f') AND vexo_dict.user_schema(n.nspname)
    AND has_function_privilege(p.oid, 'EXECUTE');

CREATE OR REPLACE VIEW vexo_dict.user_objects AS
  SELECT object_name, object_type, status FROM vexo_dict.all_objects
  WHERE owner = vexo_dict.fold(current_user);

CREATE OR REPLACE VIEW vexo_dict.all_catalog AS
  SELECT owner, object_name AS table_name, object_type AS table_type FROM vexo_dict.all_objects
  WHERE object_type IN ('TABLE', 'VIEW');

CREATE OR REPLACE VIEW vexo_dict.user_catalog AS
  SELECT table_name, table_type FROM vexo_dict.all_catalog WHERE owner = vexo_dict.fold(current_user);

CREATE OR REPLACE VIEW vexo_dict.all_tab_columns AS
  SELECT vexo_dict.fold(n.nspname) AS owner, vexo_dict.fold(c.relname) AS table_name,
         vexo_dict.fold(a.attname) AS column_name, vexo_dict.type_word(a.atttypid) AS data_type,
         vexo_dict.type_length(a.atttypid, a.atttypmod) AS data_length,
         vexo_dict.type_precision(a.atttypid, a.atttypmod) AS data_precision,
         vexo_dict.type_scale(a.atttypid, a.atttypmod) AS data_scale,
         CAST(CASE WHEN a.attnotnull THEN 'N' ELSE 'Y' END AS varchar(1)) AS nullable,
         CAST(a.attnum AS integer) AS column_id
  FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace
  WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r', 'p', 'v', 'm', 'f')
    AND vexo_dict.user_schema(n.nspname) AND has_table_privilege(c.oid, 'SELECT');

CREATE OR REPLACE VIEW vexo_dict.all_constraints AS
  SELECT vexo_dict.fold(n.nspname) AS owner, vexo_dict.fold(k.conname) AS constraint_name,
         CAST(CASE k.contype WHEN 'f' THEN 'R' WHEN 'p' THEN 'P' WHEN 'u' THEN 'U' ELSE 'C' END AS varchar(1))
           AS constraint_type,
         vexo_dict.fold(c.relname) AS table_name,
         CASE WHEN k.contype = 'f' THEN vexo_dict.fold(rn.nspname) END AS r_owner,
         CASE WHEN k.contype = 'f' THEN vexo_dict.fold(rk.conname) END AS r_constraint_name
  FROM pg_constraint k
  JOIN pg_class c ON c.oid = k.conrelid
  JOIN pg_namespace n ON n.oid = c.relnamespace
  LEFT JOIN pg_constraint rk ON k.contype = 'f' AND rk.conrelid = k.confrelid AND rk.conindid = k.conindid
                            AND rk.contype IN ('p', 'u')
  LEFT JOIN pg_class rc ON rc.oid = k.confrelid
  LEFT JOIN pg_namespace rn ON rn.oid = rc.relnamespace
  WHERE k.contype IN ('f', 'p', 'u', 'c') AND vexo_dict.user_schema(n.nspname);

CREATE OR REPLACE VIEW vexo_dict.all_cons_columns AS
  SELECT vexo_dict.fold(n.nspname) AS owner, vexo_dict.fold(k.conname) AS constraint_name,
         vexo_dict.fold(c.relname) AS table_name, vexo_dict.fold(a.attname) AS column_name,
         CAST(u.ord AS integer) AS position
  FROM pg_constraint k
  JOIN pg_class c ON c.oid = k.conrelid
  JOIN pg_namespace n ON n.oid = c.relnamespace
  CROSS JOIN LATERAL unnest(k.conkey) WITH ORDINALITY AS u(attnum, ord)
  JOIN pg_attribute a ON a.attrelid = k.conrelid AND a.attnum = u.attnum
  WHERE k.contype IN ('f', 'p', 'u') AND vexo_dict.user_schema(n.nspname);

-- An array argument is listed as a table argument: its row says
-- 'PL/SQL TABLE' and the row after it (one sequence higher, data level 1, no
-- name) gives the element type; later sequences move up by one each time.
CREATE OR REPLACE VIEW vexo_dict.all_arguments AS
  WITH args AS (
    SELECT n.nspname, p.oid AS proc_oid, p.proname, p.proargnames, p.proargmodes, u.typ,
           CAST(u.ord AS integer) AS ord, t.typelem AS elem, (t.typcategory = 'A' AND t.typelem <> 0) AS is_table
    FROM pg_proc p
    JOIN pg_namespace n ON n.oid = p.pronamespace
    CROSS JOIN LATERAL unnest(coalesce(p.proallargtypes, CAST(p.proargtypes AS oid[]))) WITH ORDINALITY AS u(typ, ord)
    JOIN pg_type t ON t.oid = u.typ
    WHERE p.prokind IN ('p', 'f') AND vexo_dict.user_schema(n.nspname)
      AND has_function_privilege(p.oid, 'EXECUTE')
  ), numbered AS (
    SELECT a.*,
           CAST(a.ord + coalesce(sum(CASE WHEN a.is_table THEN 1 ELSE 0 END)
                OVER (PARTITION BY a.proc_oid ORDER BY a.ord ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING), 0)
                AS integer) AS seq,
           CASE coalesce(a.proargmodes[a.ord], 'i') WHEN 'o' THEN 'OUT' WHEN 'b' THEN 'IN/OUT' ELSE 'IN' END AS mode
    FROM args a
  )
  SELECT CAST(owner AS varchar) AS owner, CAST(object_name AS varchar) AS object_name,
         CAST(NULL AS varchar(128)) AS package_name, CAST(argument_name AS varchar) AS argument_name,
         CAST(position AS integer) AS position, CAST(sequence AS integer) AS sequence,
         CAST(data_level AS integer) AS data_level, CAST(data_type AS varchar) AS data_type,
         CAST(in_out AS varchar(9)) AS in_out, CAST(data_length AS integer) AS data_length,
         CAST(data_precision AS integer) AS data_precision, CAST(data_scale AS integer) AS data_scale
  FROM (
    SELECT vexo_dict.fold(nspname) AS owner, vexo_dict.fold(proname) AS object_name,
           CASE WHEN proargnames IS NULL OR coalesce(proargnames[ord], '') = '' THEN NULL
                ELSE vexo_dict.fold(proargnames[ord]) END AS argument_name,
           ord AS position, seq AS sequence, 0 AS data_level,
           CASE WHEN is_table THEN 'PL/SQL TABLE' ELSE vexo_dict.type_word(typ) END AS data_type, mode AS in_out,
           vexo_dict.type_length(typ, -1) AS data_length, vexo_dict.type_precision(typ, -1) AS data_precision,
           vexo_dict.type_scale(typ, -1) AS data_scale
    FROM numbered
    UNION ALL
    SELECT vexo_dict.fold(nspname), vexo_dict.fold(proname), NULL, ord, seq + 1, 1, vexo_dict.type_word(elem), mode,
           vexo_dict.type_length(elem, -1), vexo_dict.type_precision(elem, -1), vexo_dict.type_scale(elem, -1)
    FROM numbered WHERE is_table
  ) rows;

CREATE OR REPLACE VIEW vexo_dict.user_arguments AS
  SELECT object_name, package_name, argument_name, position, sequence, data_level, data_type, in_out,
         data_length, data_precision, data_scale
  FROM vexo_dict.all_arguments WHERE owner = vexo_dict.fold(current_user);

GRANT SELECT ON ALL TABLES IN SCHEMA vexo_dict TO PUBLIC;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA vexo_dict TO PUBLIC;
