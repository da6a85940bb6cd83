-- Demo database: departments, employees and sales.
CREATE TABLE departments (
  deptno   INTEGER PRIMARY KEY,
  dname    VARCHAR(14) NOT NULL,
  loc      VARCHAR(13)
);
CREATE TABLE employees (
  empno    INTEGER PRIMARY KEY,
  ename    VARCHAR(10) NOT NULL,
  job      VARCHAR(9),
  mgr      INTEGER REFERENCES employees(empno),
  hiredate DATE,
  sal      NUMERIC(7,2),
  comm     NUMERIC(7,2),
  deptno   INTEGER REFERENCES departments(deptno)
);
CREATE TABLE sales (
  sale_id  INTEGER PRIMARY KEY,
  region   VARCHAR(12) NOT NULL,
  year     INTEGER NOT NULL,
  product  VARCHAR(20) NOT NULL,
  empno    INTEGER REFERENCES employees(empno),
  qty      INTEGER,
  price    NUMERIC(9,2),
  sold_on  DATE
);
INSERT INTO departments VALUES (10,'ACCOUNTING','NEW YORK');
INSERT INTO departments VALUES (20,'RESEARCH','DALLAS');
INSERT INTO departments VALUES (30,'SALES','CHICAGO');
INSERT INTO departments VALUES (40,'OPERATIONS','BOSTON');
INSERT INTO employees VALUES (7839,'KING','PRESIDENT',NULL,'1981-11-17',5000,NULL,10);
INSERT INTO employees VALUES (7698,'BLAKE','MANAGER',7839,'1981-05-01',2850,NULL,30);
INSERT INTO employees VALUES (7782,'CLARK','MANAGER',7839,'1981-06-09',2450,NULL,10);
INSERT INTO employees VALUES (7566,'JONES','MANAGER',7839,'1981-04-02',2975,NULL,20);
INSERT INTO employees VALUES (7788,'SCOTT','ANALYST',7566,'1987-04-19',3000,NULL,20);
INSERT INTO employees VALUES (7902,'FORD','ANALYST',7566,'1981-12-03',3000,NULL,20);
INSERT INTO employees VALUES (7369,'SMITH','CLERK',7902,'1980-12-17',800,NULL,20);
INSERT INTO employees VALUES (7499,'ALLEN','SALESMAN',7698,'1981-02-20',1600,300,30);
INSERT INTO employees VALUES (7521,'WARD','SALESMAN',7698,'1981-02-22',1250,500,30);
INSERT INTO employees VALUES (7654,'MARTIN','SALESMAN',7698,'1981-09-28',1250,1400,30);
INSERT INTO employees VALUES (7844,'TURNER','SALESMAN',7698,'1981-09-08',1500,0,30);
INSERT INTO employees VALUES (7876,'ADAMS','CLERK',7788,'1987-05-23',1100,NULL,20);
INSERT INTO employees VALUES (7900,'JAMES','CLERK',7698,'1981-12-03',950,NULL,30);
INSERT INTO employees VALUES (7934,'MILLER','CLERK',7782,'1982-01-23',1300,NULL,10);
-- 600 sales rows over 5 regions, 3 years and 8 products, made from a counter.
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
INSERT INTO sales (sale_id, region, year, product, empno, qty, price, sold_on)
SELECT i,
       CASE i % 5 WHEN 0 THEN 'North' WHEN 1 THEN 'South' WHEN 2 THEN 'East' WHEN 3 THEN 'West' ELSE 'Central' END,
       2022 + (i % 3),
       CASE i % 8 WHEN 0 THEN 'Widget' WHEN 1 THEN 'Gadget' WHEN 2 THEN 'Sprocket' WHEN 3 THEN 'Gizmo'
                  WHEN 4 THEN 'Düse' WHEN 5 THEN 'Bracket' WHEN 6 THEN 'Flange' ELSE 'Valve' END,
       CASE i % 4 WHEN 0 THEN 7499 WHEN 1 THEN 7521 WHEN 2 THEN 7654 ELSE 7844 END,
       1 + (i * 7) % 20,
       ROUND(5 + ((i * 13) % 200) / 4.0, 2),
       date('2022-01-01', '+' || ((i * 11) % 1095) || ' days')
FROM n;
