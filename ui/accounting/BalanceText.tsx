import { Amount } from "../sales/Amount";
import { CONTRA_TITLE_AR, SIDE_LABELS, type BalanceSide } from "./balance-side";

/** An amount on its side; a contra balance carries a warning chip of its side. */
export function BalanceText({ balance }: { balance: BalanceSide }) {
  return (
    <span className="acc-balance">
      <Amount value={balance.amount} />
      {balance.contra && (
        <span className="acc-chip acc-chip-warn" title={CONTRA_TITLE_AR}>
          {SIDE_LABELS[balance.side]}
        </span>
      )}
    </span>
  );
}
