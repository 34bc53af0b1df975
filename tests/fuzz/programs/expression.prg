* A line typed at ACCEPT used as a macro (in an expression, as a value to
* print and in a condition), and the same line typed at INPUT, which
* compiles it as an expression.
SET TALK OFF
USE fuzz
ACCEPT 'text' TO txt
? &txt
STORE &txt TO val
? val
? LEN(txt), $(txt, 2, 3), !(txt), @('a', txt)
INPUT 'expression' TO answer
? answer
LOCATE FOR &txt
? #
