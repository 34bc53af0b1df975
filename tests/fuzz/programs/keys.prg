* Keys for a form: fields of every type read with READ, then the other
* keyboard waits of a program.
SET TALK OFF
USE fuzz
STORE 'abcdef' TO ctext
STORE 12.50 TO nval
STORE T TO lval
@ 2, 1 SAY 'text' GET ctext PICTURE '!!X99'
@ 3, 1 SAY 'number' GET nval PICTURE '999.99'
@ 4, 1 SAY 'logical' GET lval
@ 5, 1 GET name
@ 6, 1 GET num
READ
? ctext, nval, lval, name, num
WAIT TO k
? k, INKEY()
ACCEPT TO a
INPUT TO b
? a, b
DO WHILE INKEY() = 0
  ? 'waiting'
ENDDO
