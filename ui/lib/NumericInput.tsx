// The input behind every money, quantity and rate field: the typed text is
// kept while the field has focus; on leaving it is rewritten canonically.
import { useEffect, useId, useState, type InputHTMLAttributes } from "react";
import { formatNumericField, parseNumericInput, type NumericField } from "./numeric-input";

export interface NumericInputProps extends Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange" | "type"> {
  value: number | null;
  onValueChange: (value: number | null) => void;
  field: NumericField;
}

export function NumericInput({ value, onValueChange, field, onFocus, onBlur, ...rest }: NumericInputProps) {
  const [text, setText] = useState(() => formatNumericField(value, field));
  const [editing, setEditing] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const messageId = useId();

  useEffect(() => {
    if (!editing) setText(formatNumericField(value, field));
  }, [value, field, editing]);

  return (
    <>
      <input
        {...rest}
        type="text"
        inputMode="decimal"
        dir="ltr"
        value={text}
        aria-invalid={message ? true : undefined}
        aria-describedby={message ? messageId : rest["aria-describedby"]}
        onFocus={(e) => {
          setEditing(true);
          onFocus?.(e);
        }}
        onChange={(e) => {
          const next = e.target.value;
          setText(next);
          const read = parseNumericInput(next, field);
          setMessage(read.message);
          if (read.value !== null || next.trim() === "") onValueChange(read.value);
        }}
        onBlur={(e) => {
          setEditing(false);
          const read = parseNumericInput(text, field);
          setText(formatNumericField(read.value, field));
          onBlur?.(e);
        }}
      />
      {message && (
        <span id={messageId} className="field-error" role="status">
          {message}
        </span>
      )}
    </>
  );
}
