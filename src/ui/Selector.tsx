import { CloseButton, Combobox, Input, InputBase, Loader, useCombobox } from "@mantine/core";
import { useId, useMemo, useState, type ReactNode } from "react";
import "./kitCloseButton.css";
import "./kitInput.css";
import "./Selector.css";

export interface SelectorOption {
  value: string;
  label: string;
  icon?: ReactNode;
  isDisabled?: boolean;
}
export interface SelectorDivider {
  type: "divider";
}
export type SelectorEntry = SelectorOption | SelectorDivider;

export interface SelectorProps {
  label: string;
  isLabelHidden?: boolean;
  /** Width of the control, as a CSS length ("100%" to fill the row). */
  width?: string | number;
  /** Options in order; a divider separates the groups around it. */
  options: readonly SelectorEntry[];
  value: string | null;
  onChange: (value: string | null) => void;
  placeholder?: string;
  description?: ReactNode;
  /** Offer a button that clears the choice. */
  hasClear?: boolean;
  /** The clear button's accessible name, in the page's language. */
  clearLabel?: string;
  /** Offer a search field that filters the options by label. */
  hasSearch?: boolean;
  searchPlaceholder?: string;
  /** Shown when there are no options at all. */
  emptyText?: string;
  /** Shown when the search matches no option. */
  emptySearchText?: string;
  isRequired?: boolean;
  isDisabled?: boolean;
  isLoading?: boolean;
  className?: string;
}

const isDivider = (entry: SelectorEntry): entry is SelectorDivider => "type" in entry && entry.type === "divider";

/** Splits the options into groups at the dividers, dropping empty groups. */
export function selectorGroups(options: readonly SelectorEntry[], search: string): SelectorOption[][] {
  const query = search.trim().toLocaleLowerCase();
  const groups: SelectorOption[][] = [[]];
  for (const entry of options) {
    if (isDivider(entry)) groups.push([]);
    else if (query === "" || entry.label.toLocaleLowerCase().includes(query)) groups[groups.length - 1]!.push(entry);
  }
  return groups.filter((group) => group.length > 0);
}

/** A drop-down choice among options, with optional search and clearing. */
export function Selector({
  label, isLabelHidden, width, options, value, onChange, placeholder, description, hasClear,
  clearLabel = "Clear selection", hasSearch, searchPlaceholder, emptyText, emptySearchText, isRequired, isDisabled, isLoading, className,
}: SelectorProps) {
  const [search, setSearch] = useState("");
  const combobox = useCombobox({
    onDropdownClose: () => {
      combobox.resetSelectedOption();
      setSearch("");
    },
    onDropdownOpen: () => {
      if (hasSearch) combobox.focusSearchInput();
      else combobox.updateSelectedOptionIndex("active");
    },
  });
  const listId = useId();
  const groups = useMemo(() => selectorGroups(options, search), [options, search]);
  const selected = options.find((entry): entry is SelectorOption => !isDivider(entry) && entry.value === value);
  const empty = groups.length === 0 ? (search.trim() !== "" ? emptySearchText : emptyText) : undefined;

  const end = isLoading ? (
    <Loader size="xs" type="oval" aria-hidden />
  ) : hasClear && selected && !isDisabled ? (
    <CloseButton
      size="sm"
      aria-label={clearLabel}
      onMouseDown={(event) => event.preventDefault()}
      onClick={() => onChange(null)}
    />
  ) : (
    <Combobox.Chevron />
  );

  return (
    <Combobox
      store={combobox}
      withinPortal
      onOptionSubmit={(next) => {
        onChange(next);
        combobox.closeDropdown();
      }}
    >
      <Combobox.Target targetType="button">
        <InputBase
          component="button"
          type="button"
          pointer
          label={label}
          labelProps={isLabelHidden ? { className: "kit-visually-hidden" } : undefined}
          description={description}
          required={isRequired}
          withAsterisk={isRequired}
          disabled={isDisabled}
          aria-busy={isLoading || undefined}
          leftSection={selected?.icon}
          rightSection={end}
          rightSectionPointerEvents={hasClear && selected && !isLoading ? "all" : "none"}
          onClick={() => combobox.toggleDropdown()}
          className={className ? `kit-selector ${className}` : "kit-selector"}
          classNames={{ input: "kit-selector-input" }}
          style={{ width }}
        >
          {selected ? selected.label : <Input.Placeholder>{placeholder}</Input.Placeholder>}
        </InputBase>
      </Combobox.Target>
      <Combobox.Dropdown className="kit-selector-dropdown">
        {hasSearch && (
          <Combobox.Search
            value={search}
            onChange={(event) => setSearch(event.currentTarget.value)}
            placeholder={searchPlaceholder}
            aria-label={searchPlaceholder || "Search options"}
          />
        )}
        <Combobox.Options id={listId} className="kit-selector-options">
          {groups.map((group, index) => (
            <Combobox.Group key={index} className="kit-selector-group">
              {group.map((option) => (
                <Combobox.Option
                  key={option.value}
                  value={option.value}
                  disabled={option.isDisabled}
                  active={option.value === value}
                  className="kit-selector-option"
                >
                  {option.icon}
                  <span>{option.label}</span>
                </Combobox.Option>
              ))}
            </Combobox.Group>
          ))}
          {empty !== undefined && <Combobox.Empty>{empty}</Combobox.Empty>}
        </Combobox.Options>
      </Combobox.Dropdown>
    </Combobox>
  );
}
