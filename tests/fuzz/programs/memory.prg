* A memory file through RESTORE: every variable shown and used, saved again
* and read back beside the others.
SET TALK OFF
RESTORE FROM fuzz
DISPLAY MEMORY
SAVE TO again
STORE 'x' TO extra
RESTORE FROM again ADDITIVE
DISPLAY MEMORY
