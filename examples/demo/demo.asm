; The bundled demo application: a short tour of what the run-time does.
; Assemble with: dasm asm examples/demo/demo.asm DIR/mova  (PARTS.DBF beside it)

start:  PUSH "dBASE II application run-time: demo"
        PRINT
        OUTCH 13
        PUSH "========================================"
        PRINT
        OUTCH 13
        PUSH "Today is"
        PRINT
        DATE
        PRINT
        PUSH "and the time is"
        PRINT
        TIME
        PRINT
        OUTCH 13
        OUTCH 13

; Exact decimal arithmetic: 0.1 + 0.2 is 0.3, 1.00 / 3 keeps two decimals.
        PUSH "0.1 + 0.2 ="
        PRINT
        PUSH 0.1
        PUSH 0.2
        BINOP 33                ; +
        PRINT
        PUSH "   1.00 / 3 ="
        PRINT
        PUSH 1.00
        INT 3
        BINOP 35                ; /
        PRINT
        PUSH "   macro 2+3*4 ="
        PRINT
        PUSH "2+3*4"
        MACRO                   ; compiled and run at run time
        PRINT
        OUTCH 13
        OUTCH 13

; A data file: list the parts and sum their stock value into a variable.
        PUSH "PARTS"
        USE 1                   ; USE PARTS
        PUSH "VALUE"
        INT 0
        STORE 1                 ; STORE 0 TO VALUE
        LOOPTOP listed          ; GO TOP; jump when there is no record
row:    CALL line
        PUSH "VALUE"            ; VALUE = VALUE + PRICE * QTY
        PUSH "VALUE"
        PUSHNAME 0
        PUSH "PRICE"
        PUSHNAME 0
        PUSH "QTY"
        PUSHNAME 0
        BINOP 34                ; *
        BINOP 33                ; +
        STORE 1
        LOOPSKIP listed         ; SKIP; jump at end of file
        JMP row
listed: PUSH "Stock value:"
        PRINT
        PUSH "VALUE"
        PUSHNAME 0
        INT 12
        INT 2
        STR                     ; STR(VALUE, 12, 2)
        PRINT
        OUTCH 13
        OUTCH 13

; An index on the part number, then FIND.
        PUSH "PARTNO"
        PUSH "PARTNO"
        INDEXON                 ; INDEX ON PARTNO TO PARTNO
        PUSH "In part-number order:"
        PRINT
        OUTCH 13
        LOOPTOP sorted
next:   CALL line
        LOOPSKIP sorted
        JMP next
sorted: PUSH "P-150"
        FIND                    ; FIND P-150
        PUSH "FIND P-150 gives record"
        PRINT
        RECNO
        PRINT
        OUTCH 13
        USE 0                   ; close the data file and its index
        OUTCH 13

        PUSH "End of the demo: press any key."
        PRINT
        OUTCH 13
; Wait for a key: the keyboard is polled on every taken jump, and INKEY()
; gives the character of code 0 (RANK 0) until a key has been seen.
wait:   INKEY
        FUNC 10                 ; RANK()
        INT 0
        BINOP 27                ; =
        JF done
        JMP wait
done:   QUIT

; One line of the listing: record number, part number, name, price, quantity.
line:   RECNO
        PRINT
        PUSH "PARTNO"
        PUSHNAME 0
        PRINT
        PUSH "NAME"
        PUSHNAME 0
        PRINT
        PUSH "PRICE"
        PUSHNAME 0
        PRINT
        PUSH "QTY"
        PUSHNAME 0
        PRINT
        OUTCH 13
        RETURN
