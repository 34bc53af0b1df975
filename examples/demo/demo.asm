; The bundled demo application: a short tour of what the run-time does.
; Assemble with: dasm asm examples/demo/demo.asm DIR/mova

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
        CALL greet
        CALL greet
        OUTCH 13
        PUSH "Logical values print as"
        PRINT
        SHORT .T.
        PRINT
        SHORT "or"
        PRINT
        SHORT .F.
        PRINT
        OUTCH 13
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

greet:  PUSH "- a procedure call returns here"
        PRINT
        OUTCH 13
        RETURN
