* A HEX file through LOAD into user memory, then bytes read back.
SET TALK OFF
LOAD fuzz
? PEEK(0), PEEK(256), PEEK(4096), PEEK(12288), PEEK(65535)
