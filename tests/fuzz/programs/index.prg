* An index file through USE ... INDEX, FIND and SKIP on a known data file,
* then changes that the index must take in. Walks run with the console off
* (data.prg says why).
SET TALK OFF
USE fuzz INDEX fuzz
SET CONSOLE OFF
LIST
SET CONSOLE ON
FIND ab
? #, EOF
SKIP
? #, EOF
SKIP -1
? #
FIND 3
? #
GO BOTTOM
? #
GO TOP
SET CONSOLE OFF
DO WHILE .NOT. EOF
  ? #
  SKIP
ENDDO
SET CONSOLE ON
APPEND BLANK
REPLACE name WITH 'mm', num WITH 5
FIND mm
? #
GOTO 2
DELETE
REPLACE name WITH 'zz'
SET CONSOLE OFF
LIST
USE
