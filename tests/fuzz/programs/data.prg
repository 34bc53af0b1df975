* A data file through USE and a record walk: every record read by LIST and
* by a loop, movement both ways, then the writing commands on it. The walks
* run with the console off: the records are still read and formatted, but
* the screen does not scroll for each (which would cost most of the time).
SET TALK OFF
USE fuzz
DISPLAY STRUCTURE
SET CONSOLE OFF
LIST
GO TOP
DO WHILE .NOT. EOF
  ? #, *
  SKIP
ENDDO
SET CONSOLE ON
GO BOTTOM
SKIP -1
DISPLAY
GOTO 1
DISPLAY
COUNT TO cnt
? cnt
COPY TO copy
COPY STRUCTURE TO empty
APPEND BLANK
DELETE RECORD 1
PACK
SET CONSOLE OFF
LIST
USE copy
LIST
USE
